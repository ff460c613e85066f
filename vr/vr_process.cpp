/*
 * Puts the rig's static state back to its start values by plain assignment, so a world started
 * afterwards does not inherit the previous one's values.
 */
#include "vr/vr_process.h"

#include "vr/display_metrics_android.h"
#include "vr/new_lens_correction.h"
#include "vr/vr_camera.h"
#include "vr/zarvex_controller.h"

void resetVrProcessState() {
  ZarvexController::vrs = nullptr;
  ZarvexController::vrCamera = nullptr;
  ZarvexController::vrSetup = nullptr;
  ZarvexController::distanceBetweenLens = 0.0f;
  ZarvexController::isHandOriented = false;
  ZarvexController::useAntiDrift = false;
  ZarvexController::useCompassForAntiDrift = false;
  ZarvexController::dpi = 0.0f;
  ZarvexController::LockCalibration = false;
  // While this stayed true, the next ZarvexController::Init would return at once and leave the
  // sensor reference, density and lens distance as cleared above.
  ZarvexController::initialized = false;
  VRCamera::warningOff = true;
  NewLensCorrection::LensCorrectionMaterial.reset();
  DisplayMetricsAndroid::density_ = 0.0f;
  DisplayMetricsAndroid::densityDpi_ = 0;
  DisplayMetricsAndroid::heightPixels_ = 0;
  DisplayMetricsAndroid::widthPixels_ = 0;
  DisplayMetricsAndroid::scaledDensity_ = 0.0f;
  DisplayMetricsAndroid::xdpi_ = 0.0f;
  DisplayMetricsAndroid::ydpi_ = 0.0f;
}
