/*
 * Fills the shared head-tracking state once per process. Init measures the screen density, makes
 * the sensor object if none is referenced, then loads the lens distance, replacing any value set
 * earlier. The initialized flag guards the whole sequence, and resetVrProcessState clears it so
 * that Init can run again.
 */
#include "vr/zarvex_controller.h"

#include <cmath>
#include <limits>
#include <string>

#include "engine/log.h"
#include "vr/display_metrics_android.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_sensor.h"

engine::Ref<VRSensor> ZarvexController::vrs;
engine::Ref<VRCamera> ZarvexController::vrCamera;
engine::Ref<engine::Object> ZarvexController::vrSetup;
float ZarvexController::distanceBetweenLens = 0.0f;
bool ZarvexController::isHandOriented = false;
bool ZarvexController::useAntiDrift = false;
bool ZarvexController::useCompassForAntiDrift = false;
float ZarvexController::dpi = 0.0f;
bool ZarvexController::LockCalibration = false;
bool ZarvexController::initialized = false;

namespace {

// The stored lens distance, 0 when absent. A value of another type, or one that is not finite,
// would put the eyes anywhere: it counts as absent, and says so.
float storedLensDistance(engine::World& world) {
  engine::Prefs* prefs = world.prefs();
  if (!prefs || !prefs->hasKey(kLensDistancePrefKey)) return 0.0f;
  // NaN as the fallback fails the check below, whereas a fallback of 0 would pass as a stored
  // choice without the warning.
  const float value =
      prefs->getFloat(kLensDistancePrefKey, std::numeric_limits<float>::quiet_NaN());
  if (!std::isfinite(value)) {
    engine::log::warning("ZarvexController: the stored \"" + std::string(kLensDistancePrefKey) +
                         "\" is not a finite float; no viewer is chosen");
    return 0.0f;
  }
  return value;
}

}  // namespace

void ZarvexController::Init(engine::World& world) {
  if (initialized) return;
  CalculateDPI(world);
  // A sensor that is still alive is reused, so a second one is not created beside it.
  if (!vrs) {
    if (engine::Object* sensor = world.instantiate(kVRSensorResource))
      vrs = sensor->getComponent<VRSensor>();
  }
  distanceBetweenLens = storedLensDistance(world);
  initialized = true;
}

void ZarvexController::CalculateDPI(engine::World& world) {
  if (world.device().platform() == engine::Platform::Android) {
    // The metrics are initialised for this world before XDPI is asked for the density.
    DisplayMetricsAndroid::DisplayMetricsAndroidInit(world);
    dpi = DisplayMetricsAndroid::XDPI();
  } else {
    dpi = world.device().dpi();
  }
}
