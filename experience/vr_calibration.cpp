/*
 * Runs as one chain of delayed calls: onStart arms the first, then Loader rearms itself and uses
 * `isLogo` to tell the hiding pass from the loading passes.
 */
#include "experience/vr_calibration.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

std::span<const engine::NamedOperation> VRCalibration::operations() const {
  static constexpr engine::NamedOperation table[] = {
      engine::operation<&VRCalibration::Loader>("Loader")};
  return table;
}

void VRCalibration::onStart() { callLater("Loader", kFirstDelay); }

void VRCalibration::Loader() {
  if (!isLogo) {
    engine::Object* logo = world().find("Logo");
    if (!logo) {
      engine::log::error("VRCalibration: the scene has no active object named \"Logo\"");
      // Leaving before the callLater below is what ends the chain.
      return;
    }
    logo->setActive(false);
    isLogo = true;
  } else {
    world().loadScene(LevelToLoad);
  }
  callLater("Loader", kRepeatDelay);
}
