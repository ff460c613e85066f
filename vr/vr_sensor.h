#pragma once
// VRSensor: the bridge to the maker's sensor library on the Android side. When first active it
// keeps the screen awake, makes its object survive scene changes, and starts the library:
// the player class's "currentActivity" is handed to the library's constructor, and
// "ActivateSensor" is called on the new object, its boolean result ignored. The rig then asks
// the library for the head matrix once per frame through `_ao`.
//
// A failed step (no Java bridge installed, not on Android, a class or member missing) is
// logged and leaves `_ao` empty; the rig then logs that it has no sensor library each frame.

#include <optional>

#include "bindings/java.h"
#include "engine/component.h"

class VRSensor final : public engine::ComponentBase<VRSensor> {
 public:
  VRSensor() = default;
  // A copy carries no Java handles: they belong to the running instance.
  VRSensor(const VRSensor& other) : engine::ComponentBase<VRSensor>(other) {}

  // The sensor library's object, built with the activity.
  std::optional<bindings::JavaObject> _ao;
  // The engine's Android player class.
  std::optional<bindings::JavaClass> jc;

 protected:
  void onStart() override;
};
