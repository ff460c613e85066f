/*
 * Fills the world's resource table in one pass: first the rig, interaction and platform
 * registrations, then the scenes' own pictures, sounds and click template. Sizes and durations
 * come from the options at this moment, so changing the options afterwards has no effect until
 * this runs again.
 */
#include "content/scenes/scene_resources.h"

#include <memory>
#include <string>

#include "content/platform/platform_content.h"
#include "content/scenes/pictures.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/sound_source.h"
#include "engine/object.h"
#include "engine/render/texture_2d.h"
#include "experience/auto_destroy_script.h"
#include "interaction/interaction_resources.h"
#include "vr/rig_resources.h"

namespace content {
namespace {

constexpr int kAdsPictureWidth = 256;
constexpr int kAdsPictureHeight = 64;
constexpr engine::Color kAndroidAccent{0.24f, 0.72f, 0.36f, 1.0f};
constexpr engine::Color kIosAccent{0.2f, 0.45f, 0.9f, 1.0f};

// The click is a complete object kept as a template, so the switch needs no sound code of its own
// for it: a copy starts playing when it awakes and later removes itself.
std::shared_ptr<engine::Object> switchClickTemplate(const CabinSettings& cabin) {
  std::shared_ptr<engine::Object> click = engine::Object::makeTemplate("SwitchClick");
  auto& sound = click->addComponent<engine::SoundSource>();
  sound.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"click", cabin.clickSeconds, false});
  sound.playOnAwake = true;
  // The lifetime has to outlast the clip or the click is cut off; the defaults are 1.0 and 0.25
  // seconds.
  click->addComponent<AutoDestroyScript>().timeToDestroy = cabin.clickLifetime;
  return click;
}

}  // namespace

void registerSceneResources(engine::World& world, const ContentOptions& options) {
  registerRigResources(world);
  registerInteractionResources(world);
  registerPlatformContent(world);
  engine::Resources& resources = world.resources();
  resources.add(std::string(kCalibrationPictureResource),
                engine::render::Texture2D::fromPixels(calibrationPicture(
                    options.intro.calibrationWidth, options.intro.calibrationHeight)));
  resources.add(std::string(kHoldSoundResource),
                std::make_shared<engine::AudioClip>(
                    engine::AudioClip{"hold", options.cabin.holdSoundSeconds, true}));
  resources.add(std::string(kSwitchClickResource), switchClickTemplate(options.cabin));
  // Both platforms' pictures are registered on every platform, which leaves the choice to whoever
  // loads them.
  resources.add(std::string(kAdsPictureAndroidResource),
                engine::render::Texture2D::fromPixels(
                    adsPicture(kAdsPictureWidth, kAdsPictureHeight, kAndroidAccent)));
  resources.add(std::string(kAdsPictureIosResource),
                engine::render::Texture2D::fromPixels(
                    adsPicture(kAdsPictureWidth, kAdsPictureHeight, kIosAccent)));
}

}  // namespace content
