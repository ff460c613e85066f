/*
 * Turns a sustained look at the lever into a film start, with the timing kept in two values: the
 * hold timer `pressingTime` and the game-clock stamp `lastActionTime`. onUpdate first decides
 * whether a gaze counts, then fills or drains the timer, and last derives the lever's angle from
 * it. A full timer calls startFilm, whose new stamp closes the gaze test and whose `counter` later
 * lets onUpdate schedule ReloadLevel.
 */
#include "experience/start_switch_script.h"

#include <algorithm>

#include "engine/audio/sound_source.h"
#include "engine/collider.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "experience/scene_setting.h"

namespace {

float gameClock(const engine::World& world) { return static_cast<float>(world.time().time()); }

}  // namespace

void StartSwitchScript::ReloadLevel() { world().loadScene(world().activeSceneIndex() + 1); }

std::span<const engine::NamedOperation> StartSwitchScript::operations() const {
  // Static storage, since the returned span still points into the table after the call. The name
  // has to match the string onUpdate gives to callLater.
  static constexpr engine::NamedOperation table[] = {
      engine::operation<&StartSwitchScript::ReloadLevel>("ReloadLevel")};
  return table;
}

void StartSwitchScript::remapReferences(const engine::ReferenceMap& map) {
  map.remap(mediaPlayer);
  map.remap(lightSwitch);
  map.remap(ekran);
  map.remap(ekran2);
  map.remap(ads);
}

void StartSwitchScript::onStart() {
  mediaPlayer = world().findFirst<bindings::VideoPlayer>();
  // The pause counts as over from the start, so the first gaze is taken at once.
  lastActionTime = gameClock(world()) - timeToPauseAction;
  ekran->setActive(false);
  ekran2->setActive(false);
}

void StartSwitchScript::onUpdate() {
  const float now = gameClock(world());
  const float dt = world().time().deltaTime();
  auto& sound = requireComponent<engine::SoundSource>(object(), "StartSwitchScript");

  bool gazing = false;
  if (now - lastActionTime > timeToPauseAction) {
    if (!lightSwitch->activeSelf()) lightSwitch->setActive(true);
    if (counter > 0) {
      if (ads) ads->setActive(true);
      callLater("ReloadLevel", kReloadDelay);
    }
    gazing = gazeRestsOnSwitch();
  }

  float level = 0.0f;
  if (gazing) {
    pressingTime += dt;
    if (!sound.isPlaying()) sound.play();
    if (pressingTime >= timeToAction) {
      startFilm();
    } else {
      lightSwitch->setActive(true);
    }
    // With `timeToAction` 2, a step from 1.95 to 2.05 is cut to 2, so the lever stops exactly at
    // `onAngle`.
    level = std::min(pressingTime, timeToAction);
  } else {
    if (sound.isPlaying()) sound.stop();
    // With `timeToAction` 2 and frames of 0.1 s, a full timer loses 0.5 a frame and is empty after
    // four.
    pressingTime -= kDrainRate * dt;
    level = std::max(pressingTime, 0.0f);
  }
  pressingTime = level;

  const float angle = engine::lerp(offAngle, onAngle, level / timeToAction);
  transform().setLocalEulerAngles({angle, 180.0f, 180.0f});
}

bool StartSwitchScript::gazeRestsOnSwitch() {
  const engine::render::Camera* camera = engine::render::Camera::main(world());
  if (!camera) {
    if (!reportedNoCamera_) {
      engine::log::error(
          "StartSwitchScript: the scene has no main camera; the switch cannot be "
          "looked at");
      reportedNoCamera_ = true;
    }
    return false;
  }
  const engine::Transform& eye = camera->transform();
  const auto& target = requireComponent<engine::Collider>(object(), "StartSwitchScript");
  return target.raycast({eye.position(), eye.forward()}, kGazeDistance).has_value();
}

void StartSwitchScript::startFilm() {
  if (ads) ads->setActive(false);
  ekran->setActive(true);
  ekran2->setActive(true);
  mediaPlayer->play();
  lightSwitch->setActive(false);
  // From here the pause test in onUpdate fails, so the next frame drains the timer and stops the
  // sound instead of starting the film again.
  lastActionTime = gameClock(world());
  engine::log::info("Play");
  world().instantiate(requireSetting(startSwitchSound, "StartSwitchScript.startSwitchSound"));
  counter = 1;
}
