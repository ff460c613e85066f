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
// A bias sample needs the smoothed yaw acceleration at or below this for a full second.
constexpr float kSharpTurnYawAccel = 0.2f;
constexpr double kBiasPauseSeconds = 1.0;
// A bias sample also needs the head to have been still over that same second: in every frame
// of it the yaw rate after the current bias within 1.5 deg/s (more than the yaw bias the
// sensor library leaves once it has seen the phone still, less than the slowest deliberate
// turn, so a steady look around is never taken for drift, as it was when only the
// acceleration was asked), and the accelerometer, smoothed over 0.1 s, within 0.02 g of its
// 0.5 s mean (a head held up by hand or neck sways by more; sensor noise stays far below).
constexpr float kStillYawRate = 1.5f;
constexpr float kStillAccelDeparture = 0.02f;
constexpr float kSteadyAccelRate = 10.0f;
// A compass reading is disturbed (a magnet, steel, a charger nearby) when its field strength
// is more than 10 % off the strength learned while undisturbed, or, while the accelerometer
// shows gravity alone (within 0.1 g of 1 g), its dip is more than 8 degrees off the learned
// dip; the earth's field changes by far less over a room, a disturbance by more. Disturbed
// readings neither pull the yaw nor teach the field, which follows undisturbed readings with
// a time constant of 10 s; nor do the readings of the second after a disturbed one, since a
// field on its way into or out of a disturbance passes through the right strength with the
// wrong direction.
constexpr float kFieldStrengthTolerance = 0.10f;
constexpr float kFieldDipTolerance = 8.0f;
constexpr float kGravityOnlyTolerance = 0.1f;
constexpr float kFieldLearnRate = 0.1f;
constexpr double kFieldDisturbedHold = 1.0;
// From this long before the pause ends the compass pulls at the fast rate.
constexpr double kCompassFastLead = 0.7;
constexpr float kCompassSlowRate = 0.2f;
constexpr float kCompassFastRate = 1.5f;

const char* trueFalse(bool value) { return value ? "True" : "False"; }

float sgn(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// Element (row r, column c) of a glm matrix.
float at(const engine::Mat4& m, int r, int c) { return m[c][r]; }

}  // namespace

float wrapRigAngle(float degrees) {
  if (!std::isfinite(degrees)) return degrees;
  // Whole turns first, so a huge value cannot keep the loops below running: the result is the
  // one they would reach.
  if (std::abs(degrees) > 1.0e6f) degrees = std::fmod(degrees, 360.0f);
  while (degrees > 180.0f) degrees -= 360.0f;
  while (degrees < -180.0f) degrees += 360.0f;
  return degrees;
}

FallbackTilt fallbackTilt(engine::Vec3 a) {
  FallbackTilt tilt;
  tilt.pitch = std::atan(-a.z / (sgn(a.y) * std::sqrt(a.y * a.y + 0.01f * a.x * a.x)));
  tilt.roll = std::atan(-a.x / std::sqrt(a.z * a.z + a.y * a.y));
  return tilt;
}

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

void VRCamera::Init() {
  if (initialized) return;
  engine::World& w = world();
  engine::Device& device = w.device();

  cameras.clear();
  for (NewLensCorrection* lens : object().getComponentsInChildren<NewLensCorrection>())
    cameras.emplace_back(lens->object().getComponent<engine::render::Camera>());

  ZarvexController::useAntiDrift = useAntiDrift;
  ZarvexController::useCompassForAntiDrift = useCompassForAntiDrift;
  FPStimeleft = FPSupdateInterval;

  engine::Transform* pivot = transform().find(kPivotName);
  vrCameraLocal = pivot ? pivot : &transform();

  device.setSleepTimeout(engine::SleepTimeout::NeverSleep);
  device.setOrientation(engine::ScreenOrientation::LandscapeLeft);
  noGyroscope = !device.supportsGyroscope();

  ZarvexController::Init(w);
  gyroBiasArray.fill(0.0f);

  if (noGyroscope) {
    if (warningOff) {
      warningOff = false;
      callLater("OffWarningPlane", 10.0);
      if (engine::Transform* plane = transform().findPath(kWarningPlanePath))
        plane->object().setActive(true);
    }
    EnableCompass(true);
  }
  callRepeating("RecalculateGyroBias", 0.1, 0.2);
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

  if (!noGyroscope && !ZarvexController::LockCalibration) callLater("SensorCalibration", 0.1);

  runJoystickPrefsLoader(*this);
  meanAcceleration = device.acceleration();
  steadyAcceleration = meanAcceleration;
  // Nothing has been seen of the head yet, so its first second is not known to be still.
  headStillPause = w.time().realtimeSinceStartup() + kBiasPauseSeconds;
  if (engine::Object* menu = nullptr; runPlatformMenuProvider(*this, menu))
    ZarvexController::vrSetup = menu;

  useLensCorrection(_useLensCorrection);
  initialized = true;
}

void VRCamera::EnableCompass(bool on) {
  world().device().setCompassEnabled(on);
  cancelCalls("InitCompassHeading");
  if (on) callLater("InitCompassHeading", 0.1);
}

void VRCamera::InitCompassHeading() {
  initCompassHeading = world().device().compassHeading() - rotationY;
}

void VRCamera::AddToGyroBiasArray(float f) {
  gyroBiasArray[static_cast<std::size_t>(numInGyroBiasArray)] = f;
  ++numInGyroBiasArray;
  if (numInGyroBiasArray >= kGyroBiasArrayLength) numInGyroBiasArray = 0;
}

void VRCamera::RecalculateGyroBias() {
  if (!ZarvexController::useAntiDrift) return;
  float sum = 0.0f;
  for (float entry : gyroBiasArray) sum += entry;
  gyroBias = sum / static_cast<float>(kGyroBiasArrayLength);
  ++numRecalculatesGyroBias;
}

void VRCamera::OffWarningPlane() {
  if (engine::Transform* plane = transform().findPath(kWarningPlanePath))
    plane->object().setActive(false);
}

void VRCamera::SensorCalibration() {
  const float yaw = vrCameraLocal->localEulerAngles().y;
  transform().setLocalRotation(engine::euler(0.0f, -yaw, 0.0f));
}

void VRCamera::TransformFromMatrix(const engine::Mat4& matrix, engine::Transform& target) {
  target.setLocalRotation(QuaternionFromMatrix(matrix));
}

engine::Quat VRCamera::QuaternionFromMatrix(const engine::Mat4& m) {
  const float m00 = at(m, 0, 0), m11 = at(m, 1, 1), m22 = at(m, 2, 2);
  float w = 0.5f * std::sqrt(std::max(0.0f, 1.0f + m00 + m11 + m22));
  float x = 0.5f * std::sqrt(std::max(0.0f, 1.0f + m00 - m11 - m22));
  float y = 0.5f * std::sqrt(std::max(0.0f, 1.0f - m00 + m11 - m22));
  float z = 0.5f * std::sqrt(std::max(0.0f, 1.0f - m00 - m11 + m22));
  x *= sgn(x * (at(m, 2, 1) - at(m, 1, 2)));
  y *= sgn(y * (at(m, 0, 2) - at(m, 2, 0)));
  z *= sgn(z * (at(m, 1, 0) - at(m, 0, 1)));
  return engine::quatXYZW(x, y, z, w);
}

engine::Mat4 VRCamera::HeadMatrixToScene(std::span<const float, 16> m) {
  engine::Mat4 out(1.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c][r] = m[static_cast<std::size_t>(4 * r + c)];
  out[2][0] = -m[2];
  out[2][1] = -m[6];
  out[0][2] = -m[8];
  out[1][2] = -m[9];
  return out;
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
  const std::vector<float>* values = answer ? answer->asFloatArray() : nullptr;
  if (!values) {
    engine::log::error(std::string("VRCamera: \"getHeadMatrix\" answered ") +
                       (answer ? answer->typeName() : std::string("nothing")) +
                       " instead of 16 floats; head update skipped");
    return std::nullopt;
  }
  std::array<float, 16> m;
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
    if (!rotation) return;
    applyHeadRotation(*rotation, a, dt, w.time().realtimeSinceStartup());
  } else {
    applyAccelerometerFallback(a, dt);
  }
  finishFrame(a, dt);
}

void VRCamera::applyHeadMatrix(std::span<const float, 16> m, engine::Vec3 acceleration, float dt,
                               double realTime) {
  applyHeadRotation(QuaternionFromMatrix(HeadMatrixToScene(m)), acceleration, dt, realTime);
}

void VRCamera::applyHeadRotation(const engine::Quat& rotation, engine::Vec3 acceleration,
                                 float dt, double realTime) {
  engine::Transform& pivot = *vrCameraLocal;
  pivot.setLocalRotation(rotation);

  const engine::Vec3 sensorEuler = pivot.localEulerAngles();
  const float ys = sensorEuler.y;
  const float delta = wrapRigAngle(ys - oldRotationY);

  if (dt > 0.0f) gyroYaccel = engine::lerp(gyroYaccel, (delta - oldDeltaRotation) / dt, dt);
  oldDeltaRotation = delta;
  oldRotationY = ys;

  if (std::abs(gyroYaccel) > kSharpTurnYawAccel) gyroBiasPause = realTime + kBiasPauseSeconds;
  if (dt > 0.0f) {
    steadyAcceleration = engine::lerp(steadyAcceleration, acceleration, kSteadyAccelRate * dt);
    if (std::abs(delta / dt - gyroBias) > kStillYawRate ||
        glm::length(steadyAcceleration - meanAcceleration) > kStillAccelDeparture)
      headStillPause = realTime + kBiasPauseSeconds;
  }
  if (realTime > gyroBiasPause && realTime > headStillPause && dt > 0.0f) {
    meanDeltaGyroY = engine::lerp(meanDeltaGyroY, delta / dt, 10.0f * dt);
    AddToGyroBiasArray(meanDeltaGyroY);
  }

  rotationY = wrapRigAngle(rotationY + (delta - gyroBias * dt));

  if (ZarvexController::useCompassForAntiDrift && compassUndisturbed(acceleration, dt, realTime)) {
    const float compass = world().device().compassHeading();
    const float e = wrapRigAngle(rotationY - (compass - initCompassHeading));
    const float rate =
        realTime > gyroBiasPause - kCompassFastLead ? kCompassFastRate : kCompassSlowRate;
    rotationY -= e * dt * rate;
  }

  pivot.setLocalRotation(engine::euler(sensorEuler.x, rotationY, sensorEuler.z));
}

bool VRCamera::compassUndisturbed(engine::Vec3 acceleration, float dt, double realTime) {
  const engine::Vec3 field = world().device().compassRawVector();
  const float strength = glm::length(field);
  // A compass without a raw vector cannot be judged: its heading is taken as it comes.
  if (!(strength > 0.0f) || !std::isfinite(strength)) return true;
  const float g = glm::length(acceleration);
  const bool gravityOnly = std::abs(g - 1.0f) <= kGravityOnlyTolerance;
  // The engine's acceleration points down at rest, so this is the angle below the horizon.
  const float dip = gravityOnly ? engine::kRadToDeg *
                                      std::asin(std::clamp(glm::dot(field, acceleration) /
                                                               (strength * g),
                                                           -1.0f, 1.0f))
                                : 0.0f;
  if (!compassFieldLearned) {
    compassFieldStrength = strength;
    compassFieldDip = dip;
    compassFieldDipLearned = gravityOnly;
    compassFieldLearned = true;
    compassDisturbed = false;
    return true;
  }
  compassDisturbed =
      std::abs(strength - compassFieldStrength) > kFieldStrengthTolerance * compassFieldStrength ||
      (gravityOnly && compassFieldDipLearned &&
       std::abs(dip - compassFieldDip) > kFieldDipTolerance);
  if (compassDisturbed) compassDisturbedUntil = realTime + kFieldDisturbedHold;
  if (realTime <= compassDisturbedUntil) return false;
  const float share = std::min(1.0f, kFieldLearnRate * dt);
  compassFieldStrength += (strength - compassFieldStrength) * share;
  if (gravityOnly) {
    compassFieldDip = compassFieldDipLearned ? compassFieldDip + (dip - compassFieldDip) * share
                                             : dip;
    compassFieldDipLearned = true;
  }
  return true;
}

void VRCamera::applyAccelerometerFallback(engine::Vec3 a, float dt) {
  const FallbackTilt tilt = fallbackTilt(a);
  if (!std::isfinite(tilt.pitch) || !std::isfinite(tilt.roll)) return;
  const float yaw = world().device().compassHeading() - initCompassHeading;
  const engine::Quat target =
      engine::euler(-engine::kRadToDeg * tilt.pitch, yaw, engine::kRadToDeg * tilt.roll);
  rotation = engine::slerp(rotation, target, 4.0f * dt);
  vrCameraLocal->setLocalRotation(rotation);
}

void VRCamera::finishFrame(engine::Vec3 a, float dt) {
  meanAcceleration = engine::lerp(meanAcceleration, a, 2.0f * dt);
  ZarvexController::isHandOriented = meanAcceleration.x > 0.25f &&
                                     std::abs(meanAcceleration.y) < 0.1f &&
                                     glm::length(meanAcceleration - a) < 0.5f;
  if (dt <= 0.0f) return;
  FPStimeleft -= dt;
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
  engine::log::info(std::string("Warning plane off - ") + trueFalse(warningOff));
  Init();
}
