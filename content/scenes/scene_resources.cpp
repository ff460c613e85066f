/*
 * Fills a world's resource table with what the scenes look up by path: painted pictures, sound
 * clips from the options' sound folder, and a click object kept as a template. Three shared
 * registration functions run first on the same world, then this code adds its own entries. The
 * objects are made during the call, with sizes, positions and lifetimes taken from the options, so
 * later changes to those options need another registration.
 */
#include "content/scenes/scene_resources.h"

#include <memory>
#include <string>

#include "content/platform/platform_content.h"
#include "content/tools/scene_sounds.h"
#include "content/scenes/pictures.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_clip_decoder.h"
#include "engine/audio/sound_source.h"
#include "engine/object.h"
#include "engine/render/texture_2d.h"
#include "experience/auto_destroy_script.h"
#include "interaction/interaction_resources.h"
#include "vr/rig_resources.h"

namespace content {
namespace {

// Both ads pictures share this 4 to 1 shape and differ only in accent, so swapping them keeps the
// proportions.
constexpr int kAdsPictureWidth = 256;
constexpr int kAdsPictureHeight = 64;
constexpr engine::Color kAndroidAccent{0.24f, 0.72f, 0.36f, 1.0f};
constexpr engine::Color kIosAccent{0.2f, 0.45f, 0.9f, 1.0f};

// The slash is added here, so options.soundFolder needs none at its end.
std::shared_ptr<engine::AudioClip> sceneSound(const ContentOptions& options,
                                             const SceneSound& sound, const char* name,
                                             bool loop) {
  return engine::loadAudioClip(options.soundFolder + "/" + sound.file, name, loop);
}

std::shared_ptr<engine::Object> switchClickTemplate(const ContentOptions& options) {
  const CabinSettings& cabin = options.cabin;
  std::shared_ptr<engine::Object> click = engine::Object::makeTemplate("SwitchClick");
  // The copy is made at the top of the cabin, so the click is heard from the switch.
  click->transform().setLocalPosition(cabin.switchPosition);
  // The source does not loop and starts by itself when a copy wakes, so whoever makes the copy
  // need not start it.
  auto& sound = click->addComponent<engine::SoundSource>();
  sound.clip = sceneSound(options, kClickSound, "click", false);
  sound.playOnAwake = true;
  click->addComponent<AutoDestroyScript>().timeToDestroy = cabin.clickLifetime;
  return click;
}

}  // namespace

void registerSceneResources(engine::World& world, const ContentOptions& options) {
  registerRigResources(world);
  registerInteractionResources(world);
  registerPlatformContent(world);
  engine::Resources& resources = world.resources();
  // The names are string_views, which std::string accepts only through an explicit construction,
  // hence the wrapping at each add.
  resources.add(std::string(kCalibrationPictureResource),
                engine::render::Texture2D::fromPixels(calibrationPicture(
                    options.intro.calibrationWidth, options.intro.calibrationHeight)));
  // The hold sound and the music loop; the click and the chime play once.
  resources.add(std::string(kHoldSoundResource), sceneSound(options, kHoldSound, "hold", true));
  resources.add(std::string(kSwitchClickResource), switchClickTemplate(options));
  resources.add(std::string(kAdsChimeResource),
                sceneSound(options, kAdsChimeSound, "chime", false));
  resources.add(std::string(kAdsMusicResource), sceneSound(options, kAdsMusicSound, "music", true));
  resources.add(std::string(kAdsPictureAndroidResource),
                engine::render::Texture2D::fromPixels(
                    adsPicture(kAdsPictureWidth, kAdsPictureHeight, kAndroidAccent)));
  resources.add(std::string(kAdsPictureIosResource),
                engine::render::Texture2D::fromPixels(
                    adsPicture(kAdsPictureWidth, kAdsPictureHeight, kIosAccent)));
}

}  // namespace content
