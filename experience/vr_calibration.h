#pragma once
// VRCalibration: a logo step before a named scene. 2 s after it first becomes active it hides
// the object named "Logo"; 5 s later it loads the scene named `LevelToLoad` (and keeps asking
// every 5 s after that, should the load be refused). Without an active "Logo" the step ends
// with an error in the log and nothing further happens.

#include <span>
#include <string>

#include "engine/component.h"

class VRCalibration final : public engine::ComponentBase<VRCalibration> {
 public:
  static constexpr double kFirstDelay = 2.0;
  static constexpr double kRepeatDelay = 5.0;

  // The scene to load, by name.
  std::string LevelToLoad;
  bool isLogo = false;

  void Loader();

  std::span<const engine::NamedOperation> operations() const override;

 protected:
  void onStart() override;
};
