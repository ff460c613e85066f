/*
 * Drives the world rotation of a head object from a native sensor library. onCreate resolves the
 * library's functions and starts the sensors, and onUpdate then polls one orientation per frame.
 * getGyroOrientation_ links the two: while it is null, nothing is polled and the head is left
 * alone.
 */
#include "vr/ling_player_controller.h"

#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "vr/mouse_look.h"

// The function pointers are left out and start as null, so a copy's onUpdate does nothing until
// its own onCreate has run.
LingPlayerController::LingPlayerController(const LingPlayerController& other)
    : engine::ComponentBase<LingPlayerController>(other),
      mouseLook(other.mouseLook),
      newQ0(other.newQ0),
      newQ1(other.newQ1),
      newQ2(other.newQ2),
      newQ3(other.newQ3),
      newQuaternion(other.newQuaternion) {}

void LingPlayerController::remapReferences(const engine::ReferenceMap& map) {
  map.remap(mouseLook);
}

void LingPlayerController::onCreate() {
  mouseLook = object().getComponent<MouseLook>();
  if (!mouseLook)
    engine::log::warning("LingPlayerController: No MouseLook attached.");
  else
    mouseLook->setEnabled(false);
  world().device().setResolution(1920, 1080, true);

  library_ = bindings::NativeLibrary::open(lingPlugin);
  if (!library_) return;
  initSensors_ = library_->entryPoint<InitSensorsFn>("Ling_InitSensors");
  getGyroOrientation_ = library_->entryPoint<GetGyroOrientationFn>("Ling_GetGyroOrientation");
  uninitSensors_ = library_->entryPoint<UninitSensorsFn>("Ling_UninitSensors");
  // A missing entry point has been logged by the loader; without both the head stays put.
  if (!initSensors_ || !getGyroOrientation_) {
    // onUpdate tests only this pointer, so clearing it keeps a library without an init function
    // from being polled.
    getGyroOrientation_ = nullptr;
    return;
  }
  initSensors_();
}

void LingPlayerController::onUpdate() {
  if (!getGyroOrientation_) return;
  getGyroOrientation_(&newQ0, &newQ1, &newQ2, &newQ3);
  newQuaternion = engine::quatXYZW(newQ0, newQ1, newQ2, newQ3);
  const float length = glm::length(newQuaternion);
  if (!std::isfinite(length) || length < 1.0e-3f) return;
  transform().setRotation(newQuaternion);
}
