#pragma once
// VRCamera: the head-tracked stereo rig. It sits on the rig's root; below it the head pivot
// "VRCamera" carries everything that turns with the head: the eye cameras (each with a
// NewLensCorrection), the warning plane "WarningPlane" and the menu camera "VR_UI_dummyCamera".
//
// Every frame, in the late phase (after all per-frame work, so the scene reads the previous
// frame's pose), the rig writes the head orientation into the pivot's local rotation:
// - with a gyroscope, from the sensor library's 4x4 head matrix: pitch and roll as the library
//   gives them, the yaw integrated step by step by the rig itself minus a drift estimate (the
//   mean of 128 yaw rates sampled while the head is still, recomputed every 0.2 s while
//   ZarvexController::useAntiDrift; still means no sharp yaw change, a yaw rate near the bias
//   and a steady accelerometer for a full second), optionally pulled towards the compass
//   while its field is undisturbed;
// - without one, from the accelerometer (pitch, roll) and the compass (yaw), smoothed.
// The gyroscope update and its state are RigHeadTracker's (vr/rig_head_tracker.h), which the C
// API's head tracker runs too; the rig adds the engine around it: the sensor bridge, the device's
// readings, the scheduled calls and the head pivot.
// A head matrix that is missing, shorter than 16 values, not finite, or so large that its
// rotation overflows, or a missing sensor bridge, skips the frame's update with one error line:
// the head keeps its pose, and the steadiness flag and frame rate are not updated. In a frame
// of zero duration (time scale 0) the steps that divide by the frame time (yaw acceleration,
// bias sampling, frame rate) are left out, so a pause cannot poison the drift state with
// infinities.
//
// Angles are degrees; times are game seconds except `gyroBiasPause` (real time). Main thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/render/camera.h"
#include "engine/transform.h"
#include "vr/rig_head_tracker.h"

class VRCamera final : public engine::ComponentBase<VRCamera>, public RigHeadTracker {
 public:
  // The eye cameras: for each NewLensCorrection under the rig, the camera on its object.
  std::vector<engine::Ref<engine::render::Camera>> cameras;
  float mouseSensitivity = 0.2f;
  engine::Vec3 oldMousePosition{0.0f};
  float FPSupdateInterval = 0.5f;
  float FPSaccum = 0.0f;
  std::int32_t FPSframes = 0;
  float FPStimeleft = 0.0f;
  float fps = 0.0f;
  // Scene settings, copied into ZarvexController by Init.
  bool useAntiDrift = true;
  bool useCompassForAntiDrift = false;
  // The head pivot: the child "VRCamera", else the root itself.
  engine::Ref<engine::Transform> vrCameraLocal;
  bool noGyroscope = false;
  // The fallback mode's smoothed head rotation; all zeros until its first frame, which the
  // interpolation reads as the identity.
  engine::Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
  bool initialized = false;
  // Shared by every rig of the process: true until the no-gyroscope warning has been shown.
  static bool warningOff;

  VRCamera() = default;
  VRCamera(const VRCamera& other) = default;

  bool useLensCorrection() const { return _useLensCorrection; }
  // Logs "UseCorrection: True" or "UseCorrection: False" and sets the useDistortion flag of
  // every NewLensCorrection on the active objects under the rig.
  void useLensCorrection(bool value);
  float distanceBetweenEyes() const { return _distanceBetweenEyes; }
  // Stores max(value, 0.0001) and places the cameras under the rig at -d/2 (those left of the
  // centre) and +d/2 (those right of it) on their local x axis; cameras at x = 0 stay.
  void distanceBetweenEyes(float value);
  // Runs Init and gives the head pivot.
  engine::Transform& vrCameraHeading();

  // Builds the rig once (later calls do nothing): eye cameras, their layout components, the
  // menu camera, the scheduled drift and recentring calls, the sensor bridge through
  // ZarvexController::Init. It runs when the rig first becomes active, or earlier when another
  // component needs the cameras or the pivot.
  void Init();
  // Compass service on or off; when on, the compass reference is taken 0.1 s later (a newer
  // request replaces a pending one).
  void EnableCompass(bool on);
  void InitCompassHeading();
  // While ZarvexController::useAntiDrift: the bias becomes the mean of all 128 ring entries.
  void RecalculateGyroBias();
  void OffWarningPlane();
  // Recentring: the rig root turns about the vertical by minus the head's current yaw.
  void SensorCalibration();

  // Sets `target`'s local rotation to QuaternionFromMatrix(matrix); the translation is unused.
  static void TransformFromMatrix(const engine::Mat4& matrix, engine::Transform& target);

  // The frame's head update as the late phase runs it; public for benchmarks and tools.
  void updateHead();
  // The gyroscope update (yaw integration, drift correction, compass pull, the pivot's pose)
  // with a head matrix already read from the library and the frame's accelerometer vector (g).
  void applyHeadMatrix(std::span<const float, 16> m, engine::Vec3 acceleration, float dt,
                       double realTime);
  // The accelerometer and compass update of a device without gyroscope. An accelerometer
  // vector of zero (no accelerometer either) gives no tilt: the head keeps its pose.
  void applyAccelerometerFallback(engine::Vec3 acceleration, float dt);

  std::span<const engine::NamedOperation> operations() const override;
  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onLateUpdate() override { updateHead(); }

 private:
  // The head's rotation in the scene from the library's head matrix; none, with the error
  // logged, when there is no usable matrix.
  std::optional<engine::Quat> readHeadRotation() const;
  // The same gyroscope update with the head's rotation already in the scene's frame.
  void applyHeadRotation(const engine::Quat& rotation, engine::Vec3 acceleration, float dt,
                         double realTime);
  void finishFrame(engine::Vec3 acceleration, float dt);

  bool _useLensCorrection = true;
  float _distanceBetweenEyes = 0.7f;
};

// Steps of a fallback frame: pitch and roll in radians from an accelerometer vector (g, screen
// axes), with sgn(0) = +1. Not finite for the zero vector.
struct FallbackTilt {
  float pitch = 0.0f;
  float roll = 0.0f;
};
FallbackTilt fallbackTilt(engine::Vec3 acceleration);
