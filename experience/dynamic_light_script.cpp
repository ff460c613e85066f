/*
 * Copies one texel of a render texture back to the CPU and fades lamps towards its colour. onStart
 * sizes newColor and makes tex2, so it has to run before onUpdate. onUpdate samples when the
 * interval has passed, then blends on every frame, with newColor holding the targets between
 * samples.
 */
#include "experience/dynamic_light_script.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/render/graphics.h"
#include "engine/render/pixel_rect.h"
#include "engine/world.h"
#include "experience/scene_setting.h"

void DynamicLightScript::remapReferences(const engine::ReferenceMap& map) {
  for (auto& lamp : lamps) map.remap(lamp);
}

void DynamicLightScript::onStart() {
  newColor.assign(lamps.size(), kNeutral);
  for (auto& lamp : lamps) lamp->color = kNeutral;
  const auto& target = requireSetting(rt, "DynamicLightScript.rt");
  tex2 = engine::render::Texture2D::create(target.width(), target.height(),
                                           engine::render::TextureFormat::RGB24, false);
}

void DynamicLightScript::onUpdate() {
  const float now = static_cast<float>(world().time().time());
  if (now - lastGetLight > deltaTime) sample(now);

  // The divisor is the frame time, not the member deltaTime. With a frame of 0.02 s and
  // lightSpeedChange 0.1 the step is 0.2, a fifth of the remaining gap; frames of 0.1 s or longer
  // land on the target.
  const float step = engine::clamp01(world().time().deltaTime() / lightSpeedChange);
  // Lamps added after the first activation have no target of their own and stay as they are.
  const std::size_t count = std::min(lamps.size(), newColor.size());
  for (std::size_t i = 0; i < count; ++i) {
    engine::render::Lamp& lamp = *lamps[i];
    lamp.color = engine::lerp(lamp.color, newColor[i], step);
  }
}

void DynamicLightScript::sample(float now) {
  const auto& target = requireSetting(rt, "DynamicLightScript.rt");
  auto& copy = requireSetting(tex2, "DynamicLightScript.tex2");
  if (engine::render::Graphics* graphics = engine::render::Graphics::of(world())) {
    // If the target can't be made active, the read is skipped and the texel below comes from what
    // tex2 already held.
    if (graphics->setActive(target))
      graphics->readPixels(copy, engine::render::PixelRect{0, 0, target.width(), target.height()});
    graphics->clearActive();
  }
  const engine::Color colour = copy.getPixel(0, 0);
  std::fill(newColor.begin(), newColor.end(), colour);
  lastGetLight = now;
}
