#pragma once
// ZarvexPhoneStart: drives the intro. When first active it schedules "ReturnTimeScale" 7 s later,
// finds the scene's GameDisplayScript, turns the screen to landscape-left and runs the
// process-wide head-tracking set-up (ZarvexController::Init). A tap (the primary touch or mouse
// button going down) sets the time scale to 100, so the rest of the intro plays a hundred times
// faster; "ReturnTimeScale" sets it back to 1 and schedules "LoadScene" 3 s later, which sets it
// to 1 again and loads the next scene in build order. The cabin therefore always starts at
// normal speed, 10 s of game clock after the intro (less in real time after a tap).
//
// While the time scale is above 1 each GUI pass covers the whole screen with the calibration
// picture at full opacity (the overlay turned by 90 degrees about its top-left corner, the
// picture stretched into (screen height, 0, -screen height, -screen width)), hiding the sped-up
// motion. Without a GameDisplayScript in the scene that step logs an error instead.

#include <span>

#include "engine/component.h"
#include "engine/ref.h"
#include "experience/game_display_script.h"

class ZarvexPhoneStart final : public engine::ComponentBase<ZarvexPhoneStart> {
 public:
  static constexpr double kSpeedUpSeconds = 7.0;
  static constexpr double kLoadDelay = 3.0;
  static constexpr float kFastTimeScale = 100.0f;

  engine::Ref<GameDisplayScript> gds;

  void ReturnTimeScale();
  void LoadScene();

  std::span<const engine::NamedOperation> operations() const override;
  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onUpdate() override;
  void onGui() override;
};
