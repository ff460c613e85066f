/*
 * Redraws each picture its camera renders into a second target, through a material made once at
 * the start.
 */
#include "experience/l_dyna_cam.h"

#include "engine/render/graphics.h"
#include "engine/world.h"
#include "experience/scene_setting.h"

void L_DynaCam::onStart() { dynaMat = engine::render::Material::create(dynaShader); }

void L_DynaCam::onRenderImage(engine::render::RenderTexture& source,
                              engine::render::RenderTexture& destination) {
  (void)destination;
  auto& material = requireSetting(dynaMat, "L_DynaCam.dynaMat");
  const auto& target = requireSetting(rt, "L_DynaCam.rt");
  engine::render::Graphics* graphics = engine::render::Graphics::of(world());
  if (!graphics) return;
  // The source comes with each call, so the material is pointed at it every time, before the blit.
  material.setMainTexture(source.color());
  graphics->blit(source, target, material);
}
