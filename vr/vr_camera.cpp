/*
 * Sets the stereo rig up once and then turns its head pivot every frame. Init finds the pivot and
 * cameras, copies the scene settings into ZarvexController, schedules the named operations and
 * starts the tracker. After that updateHead runs in the late phase: with a gyroscope it reads and
 * checks the sensor matrix and lets RigHeadTracker work out the pose, otherwise it blends towards
 * a pose from accelerometer and compass. Both paths end in finishFrame, which must come last
 * because it moves the mean acceleration on. Settings are read from ZarvexController's statics
 * from then on, not from the rig's own fields.
 */
#include "vr/vr_camera.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bindings/java.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "vr/change_camera_eye.h"
#include "vr/new_lens_correction.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera_hooks.h"
#include "vr/vr_sensor.h"
#include "vr/zarvex_controller.h"

bool VRCamera::warningOff = true;

namespace {

constexpr const char* kPivotName = "VRCamera";
constexpr const char* kWarningPlanePath = "VRCamera/WarningPlane";
constexpr float kMenuCameraDepth = -100.0f;
const char* trueFalse(bool value) { return value ? "True" : "False"; }

// Zero counts as positive, so the product in fallbackTilt keeps a non-zero divisor when y is 0 but
// x is not.
float sgn(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

}  // namespace

// With (0, -0.707, -0.707) the pitch is atan(0.707 / -0.707), or -45 degrees, and the roll 0. The
// small share of x keeps the pitch defined when the device lies on its side: (1, 0, 0) divides by
// 0.1 and gives pitch 0, roll -90 degrees.
FallbackTilt fallbackTilt(engine::Vec3 a) {
  FallbackTilt tilt;
  tilt.pitch = std::atan(-a.z / (sgn(a.y) * std::sqrt(a.y * a.y + 0.01f * a.x * a.x)));
  tilt.roll = std::atan(-a.x / std::sqrt(a.z * a.z + a.y * a.y));
  return tilt;
}

// callLater, callRepeating and cancelCalls name these operations by string, so a renamed entry
// needs the same change at those calls.
std::span<const engine::NamedOperation> VRCamera::operations() const {
  static constexpr engine::NamedOperation table[] = {
      engine::operation<&VRCamera::RecalculateGyroBias>("RecalculateGyroBias"),
      engine::operation<&VRCamera::SensorCalibration>("SensorCalibration"),
      engine::operation<&VRCamera::OffWarningPlane>("OffWarningPlane"),
      engine::operation<&VRCamera::InitCompassHeading>("InitCompassHeading"),
  };
  return table;
}

void VRCamera::remapReferences(const engine::ReferenceMap& map) {
  for (auto& camera : cameras) map.remap(camera);
  map.remap(vrCameraLocal);
}

void VRCamera::useLensCorrection(bool value) {
  _useLensCorrection = value;
  engine::log::info(std::string("UseCorrection: ") + trueFalse(value));
  for (NewLensCorrection* lens : object().getComponentsInChildren<NewLensCorrection>())
    lens->useDistortion = value;
}

// The lower limit keeps both halves off zero. At exactly 0 the cameras would lose the sign that
// tells left from right, and no later call could part them again. A value of 0.7 puts them at
// -0.35 and +0.35, with y and z reset to 0.
void VRCamera::distanceBetweenEyes(float value) {
  _distanceBetweenEyes = std::max(value, 0.0001f);
  const float half = _distanceBetweenEyes / 2.0f;
  for (engine::render::Camera* camera :
       object().getComponentsInChildren<engine::render::Camera>()) {
    engine::Transform& t = camera->transform();
    if (t.localPosition().x < 0.0f) t.setLocalPosition({-half, 0.0f, 0.0f});
    if (t.localPosition().x > 0.0f) t.setLocalPosition({half, 0.0f, 0.0f});
  }
}

engine::Transform& VRCamera::vrCameraHeading() {
  Init();
  return *vrCameraLocal;
}

// The initialized flag is set only at the very end, so nothing called from here may call Init or
// vrCameraHeading, or the setup would start over.
void VRCamera::Init() {
  if (initialized) return;
  engine::World& w = world();
  engine::Device& device = w.device();

  cameras.clear();
  for (NewLensCorrection* lens : object().getComponentsInChildren<NewLensCorrection>())
    cameras.emplace_back(lens->object().getComponent<engine::render::Camera>());

  // Copied before anything below reads them: the compass test further down and the per-frame code
  // look at the statics.
  ZarvexController::useAntiDrift = useAntiDrift;
  ZarvexController::useCompassForAntiDrift = useCompassForAntiDrift;
  FPStimeleft = FPSupdateInterval;

  engine::Transform* pivot = transform().find(kPivotName);
  vrCameraLocal = pivot ? pivot : &transform();

  device.setSleepTimeout(engine::SleepTimeout::NeverSleep);
  device.setOrientation(engine::ScreenOrientation::LandscapeLeft);
  noGyroscope = !device.supportsGyroscope();

  ZarvexController::Init(w);

  if (noGyroscope) {
    if (warningOff) {
      warningOff = false;
      callLater("OffWarningPlane", 10.0);
      if (engine::Transform* plane = transform().findPath(kWarningPlanePath))
        plane->object().setActive(true);
    }
    // The fallback takes its yaw from the compass, so the compass goes on here whatever the
    // anti-drift setting says. If the setting switches it on again below, the pending reference
    // call is replaced, not doubled.
    EnableCompass(true);
  }
  callRepeating("RecalculateGyroBias", kGyroBiasRecalculateDelay, kGyroBiasRecalculateInterval);
  if (ZarvexController::useCompassForAntiDrift) EnableCompass(true);
  ZarvexController::vrCamera = this;

  // Collected first: adding a layout component while visiting would change what is visited.
  bool menuCameraFound = false;
  std::vector<engine::render::Camera*> eyes;
  for (engine::render::Camera* camera :
       object().getComponentsInChildren<engine::render::Camera>()) {
    if (camera->viewport.width <= 0.5f) {
      eyes.push_back(camera);
    } else if (camera->clearMode == engine::render::ClearMode::SolidColor &&
               camera->depth == kMenuCameraDepth) {
      menuCameraFound = true;
    }
  }
  for (engine::render::Camera* eye : eyes)
    if (!eye->object().getComponent<ChangeCameraEye>())
      eye->object().addComponent<ChangeCameraEye>();

  if (!menuCameraFound) {
    if (engine::Object* menuCamera = w.instantiate(kDummyCameraResource)) {
      // Part of the rig's paths: the menus find it as "VRCamera/VR_UI_dummyCamera".
      menuCamera->setName(std::string(kDummyCameraName));
      menuCamera->transform().setParent(&*vrCameraLocal, false);
      menuCamera->transform().setLocalPosition(engine::Vec3(0.0f));
      menuCamera->transform().setLocalRotation(engine::identityRotation());
    }
  }

  // Recentring reads the pivot's rotation, so it waits a moment for updateHead to have written a
  // first pose.
  if (!noGyroscope && !ZarvexController::LockCalibration) callLater("SensorCalibration", 0.1);

  runJoystickPrefsLoader(*this);
  startTracking(device.acceleration(), w.time().realtimeSinceStartup());
  if (engine::Object* menu = nullptr; runPlatformMenuProvider(*this, menu))
    ZarvexController::vrSetup = menu;

  // Applies the stored choice to the lenses, so a value set before Init is kept.
  useLensCorrection(_useLensCorrection);
  initialized = true;
}

void VRCamera::EnableCompass(bool on) {
  world().device().setCompassEnabled(on);
  cancelCalls("InitCompassHeading");
  if (on) callLater("InitCompassHeading", kCompassReferenceDelay);
}

// The reference ties the compass to the rig's own yaw: heading 100 at rotationY 30 stores 70, and
// a later heading of 110 then stands for yaw 40.
void VRCamera::InitCompassHeading() { takeCompassReference(world().device().compassHeading()); }

void VRCamera::RecalculateGyroBias() {
  // Tested at each call, not when scheduling, so anti-drift can be switched while the repeating
  // call keeps running.
  if (ZarvexController::useAntiDrift) recalculateGyroBias();
}

void VRCamera::OffWarningPlane() {
  if (engine::Transform* plane = transform().findPath(kWarningPlanePath))
    plane->object().setActive(false);
}

// The root's rotation is replaced, not added to. As the pivot's local rotation doesn't include the
// root, repeated calls don't build up: pivot yaw 30 gives root -30, and a later yaw of 50 gives
// -50.
void VRCamera::SensorCalibration() {
  transform().setLocalRotation(recentring(vrCameraLocal->localRotation()));
}

void VRCamera::TransformFromMatrix(const engine::Mat4& matrix, engine::Transform& target) {
  target.setLocalRotation(QuaternionFromMatrix(matrix));
}

std::optional<engine::Quat> VRCamera::readHeadRotation() const {
  VRSensor* sensor = ZarvexController::vrs.get();
  if (!sensor) {
    engine::log::error("VRCamera: no sensor bridge (ZarvexController.vrs); head update skipped");
    return std::nullopt;
  }
  if (!sensor->_ao || !sensor->_ao->valid()) {
    engine::log::error(
        "VRCamera: the sensor bridge holds no sensor library object; head update "
        "skipped");
    return std::nullopt;
  }
  // The raw answer, so the array is read where it lies instead of being copied.
  const std::optional<bindings::JavaValue> answer =
      sensor->_ao->callStatic<bindings::JavaValue>("getHeadMatrix");
  // Points into answer, which therefore has to stay alive until the values are copied out.
  const std::vector<float>* values = answer ? answer->asFloatArray() : nullptr;
  if (!values) {
    engine::log::error(std::string("VRCamera: \"getHeadMatrix\" answered ") +
                       (answer ? answer->typeName() : std::string("nothing")) +
                       " instead of 16 floats; head update skipped");
    return std::nullopt;
  }
  std::array<float, 16> m;
  // A longer array is accepted and its first 16 values are used.
  if (values->size() < m.size()) {
    engine::log::error("VRCamera: \"getHeadMatrix\" answered " + std::to_string(values->size()) +
                       " values, 16 needed; head update skipped");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < m.size(); ++i) {
    if (!std::isfinite((*values)[i])) {
      engine::log::error("VRCamera: \"getHeadMatrix\" answered a value that is not finite at " +
                         std::to_string(i) + "; head update skipped");
      return std::nullopt;
    }
    m[i] = (*values)[i];
  }
  // Finite values near the float range still overflow in the sums the rotation is built from;
  // taken, that rotation would reach the cameras as NaN and stay in the integrated yaw for good.
  const engine::Quat q = QuaternionFromMatrix(HeadMatrixToScene(m));
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
    engine::log::error(
        "VRCamera: \"getHeadMatrix\" answered values too large for a rotation; head update "
        "skipped");
    return std::nullopt;
  }
  return q;
}

void VRCamera::updateHead() {
  engine::World& w = world();
  const float dt = w.time().deltaTime();
  const engine::Vec3 a = w.device().acceleration();
  if (!noGyroscope) {
    const std::optional<engine::Quat> rotation = readHeadRotation();
    // Leaving here also skips finishFrame, so meanAcceleration keeps its last value too.
    if (!rotation) return;
    applyHeadRotation(*rotation, a, dt, w.time().realtimeSinceStartup());
  } else {
    applyAccelerometerFallback(a, dt);
  }
  // Comes after the head update, which therefore sees meanAcceleration as earlier frames left it.
  finishFrame(a, dt);
}

// Expects values that give a finite rotation; that check belongs to readHeadRotation, which this
// path doesn't use.
void VRCamera::applyHeadMatrix(std::span<const float, 16> m, engine::Vec3 acceleration, float dt,
                               double realTime) {
  applyHeadRotation(QuaternionFromMatrix(HeadMatrixToScene(m)), acceleration, dt, realTime);
}

void VRCamera::applyHeadRotation(const engine::Quat& rotation, engine::Vec3 acceleration,
                                 float dt, double realTime) {
  std::optional<RigCompassReading> compass;
  if (ZarvexController::useCompassForAntiDrift) {
    const engine::Device& device = world().device();
    compass = RigCompassReading{device.compassHeading(), device.compassRawVector()};
  }
  vrCameraLocal->setLocalRotation(updateHeadRotation(rotation, acceleration, dt, realTime,
                                                     compass ? &*compass : nullptr));
}

void VRCamera::applyAccelerometerFallback(engine::Vec3 a, float dt) {
  const FallbackTilt tilt = fallbackTilt(a);
  // Each frame blends from the last rotation, so a single NaN taken in here would never leave it.
  if (!std::isfinite(tilt.pitch) || !std::isfinite(tilt.roll)) return;
  const float yaw = world().device().compassHeading() - initCompassHeading;
  const engine::Quat target =
      engine::euler(-engine::kRadToDeg * tilt.pitch, yaw, engine::kRadToDeg * tilt.roll);
  // Covers 4 * dt of the remaining turn: about 7 percent per frame at 60 frames a second, which
  // smooths out accelerometer jitter.
  rotation = engine::slerp(rotation, target, 4.0f * dt);
  vrCameraLocal->setLocalRotation(rotation);
}

void VRCamera::finishFrame(engine::Vec3 a, float dt) {
  followAcceleration(a, dt);
  // The last condition demands a steady hand: a mean of (0.9, 0.05, 0.3) passes the first two, but
  // a current reading of (0.9, 0.05, -0.3) lies 0.6 away and clears the flag.
  ZarvexController::isHandOriented = meanAcceleration.x > 0.25f &&
                                     std::abs(meanAcceleration.y) < 0.1f &&
                                     glm::length(meanAcceleration - a) < 0.5f;
  if (dt <= 0.0f) return;
  FPStimeleft -= dt;
  // Frame time is scaled by the time scale, and this takes the scale out again: at scale 0.5 and
  // 60 real frames a second dt is 1/120, and 0.5 / (1/120) gives 60.
  FPSaccum += world().time().timeScale() / dt;
  ++FPSframes;
  if (FPStimeleft <= 0.0f) {
    fps = FPSaccum / static_cast<float>(FPSframes);
    FPStimeleft = FPSupdateInterval;
    FPSaccum = 0.0f;
    FPSframes = 0;
  }
}

void VRCamera::onStart() {
  // Logged before Init, which may clear the flag.
  engine::log::info(std::string("Warning plane off - ") + trueFalse(warningOff));
  Init();
}
