#pragma once
// ZarvexController: the process-wide holder of the head-tracking set-up, shared by every scene
// of a run: the sensor bridge, the live rig, the platform menu object, the chosen viewer's lens
// distance, the anti-drift switches and the screen density. Every field starts as zero, false
// or none and is changed only by the operations below and by the components that own them.
//
// Main thread only. The references read as none once their objects are gone (a world that ended).

#include <cstdint>
#include <string_view>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/world.h"

class VRCamera;
class VRSensor;

// The preference holding the chosen viewer's lens distance in millimetres.
inline constexpr std::string_view kLensDistancePrefKey = "ZRV_lensDistance";

class ZarvexController {
 public:
  ZarvexController() = delete;

  // The sensor bridge, made by Init; it survives scene changes.
  static engine::Ref<VRSensor> vrs;
  // The rig that ran VRCamera::Init last.
  static engine::Ref<VRCamera> vrCamera;
  // The platform menu object found or created by VRCamera::Init.
  static engine::Ref<engine::Object> vrSetup;
  // Millimetres between the two lens centres of the chosen viewer; 0 means none chosen.
  static float distanceBetweenLens;
  // The steadiness test of the rig's last frame; nothing reads it.
  static bool isHandOriented;
  // The rig recomputes its yaw bias only while this is true.
  static bool useAntiDrift;
  // The rig pulls its yaw towards the compass only while this is true.
  static bool useCompassForAntiDrift;
  // Pixels per inch of the screen, for the eye layout.
  static float dpi;
  // When true as a rig initialises, its start-up recentring is not scheduled.
  static bool LockCalibration;
  static bool initialized;

  // Once per process (later calls do nothing): CalculateDPI; the sensor bridge from the
  // resource "ZarvexResources/VRSensor" when there is none; the lens distance from the
  // preference "ZRV_lensDistance". A stored value that is not a finite float counts as absent
  // (logged), as does a world without a preference store.
  static void Init(engine::World& world);
  // On Android the display metrics' horizontal density (DisplayMetricsAndroid::XDPI), elsewhere
  // the density the engine reports.
  static void CalculateDPI(engine::World& world);
};
