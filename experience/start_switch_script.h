#pragma once
// StartSwitchScript: the cabin's light switch, operated by looking at it. It sits on the lever
// object, which also carries the gaze target (a collider) and the hold sound (a sound source).
//
// Every frame (per-frame phase, main thread), unless the pause after a start is running, the ray
// along the main camera's forward direction is tested against the lever's own collider (up to
// 100 units; nothing in between blocks it). While it hits, the hold timer `pressingTime` fills
// with the frame time and the hold sound plays; when the timer reaches `timeToAction` the film
// starts: `ads` hidden, both screens shown, the video player plays, the room light hidden, the
// log line "Play", one copy of the click template, `counter` 1. While it misses (or during the
// pause) the sound stops and the timer drains five times as fast as it fills. The lever stands
// at Euler (a, 180, 180), a going from `offAngle` to `onAngle` with the timer.
//
// Once the pause (`timeToPauseAction` seconds of game clock after the start) is over and the
// film has been started, every frame shows the room light and `ads` and schedules "ReloadLevel"
// 0.5 s later; the first one that comes due loads the next scene in build order. In the last
// scene of the build order that load is refused with an error in the log and the scene stays.
//
// Settings (all from the scene): `timeToAction` > 0 and `timeToPauseAction` at least the film's
// length, in seconds; the angles in degrees; `lightSwitch`, `ekran`, `ekran2` and
// `startSwitchSound` required, `ads` optional. The video player is the first active one in the
// scene, found when the switch first becomes active. With no main camera the switch is never
// gazed at (logged once).

#include <cstdint>
#include <memory>
#include <span>

#include "bindings/video/video_player.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"

class StartSwitchScript final : public engine::ComponentBase<StartSwitchScript> {
 public:
  static constexpr float kGazeDistance = 100.0f;
  // The timer drains this many times as fast as it fills.
  static constexpr float kDrainRate = 5.0f;
  static constexpr double kReloadDelay = 0.5;

  engine::Ref<bindings::VideoPlayer> mediaPlayer;
  float timeToAction = 0.0f;
  float timeToPauseAction = 0.0f;
  // Game clock of the last start.
  float lastActionTime = 0.0f;
  float onAngle = 0.0f;
  float offAngle = 0.0f;
  // The hold timer, within 0 .. timeToAction after every frame.
  float pressingTime = 0.0f;
  // A template; each start makes one copy in the scene, which looks after itself.
  std::shared_ptr<engine::Object> startSwitchSound;
  engine::Ref<engine::Object> lightSwitch;
  engine::Ref<engine::Object> ekran;
  engine::Ref<engine::Object> ekran2;
  // 0 until the film has been started, 1 afterwards.
  std::int32_t counter = 0;
  engine::Ref<engine::Object> ads;

  StartSwitchScript() = default;
  StartSwitchScript(const StartSwitchScript& other) = default;

  // Loads the scene after the active one in build order.
  void ReloadLevel();

  std::span<const engine::NamedOperation> operations() const override;
  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  bool gazeRestsOnSwitch();
  void startFilm();

  bool reportedNoCamera_ = false;
};
