#pragma once
// RigHeadTracker: the rig's head update without the engine around it, shared by VRCamera (which
// is one) and the C API's tracker (sdk/zarvex.h). It uses only the engine's math conventions
// (engine/math.h): no world, no components, no sensor bridge.
//
// A frame's update takes the head's rotation in the scene's frame (pitch and roll as a sensor
// fusion gives them) and the frame's accelerometer vector, and returns the rotation to show:
// the yaw integrated step by step by the rig itself minus a drift estimate (the mean of 128 yaw
// rates sampled while the head is still, recomputed every 0.2 s while anti-drift is on; still
// means no sharp yaw change, a yaw rate near the bias and steady, and a steady accelerometer for
// a full second), optionally pulled towards the compass while its field is undisturbed. Recentring
// turns the whole head about the vertical by minus its current yaw.
//
// Whoever drives it owns the clock: it calls `recalculateGyroBias` on the schedule below (the
// rig through the engine's scheduled calls), takes the compass reference, and passes each
// frame's duration (game seconds) and real time. Angles are degrees.

#include <array>
#include <cstdint>
#include <span>

#include "engine/math.h"

// The compass of one frame: its heading (degrees clockwise from magnetic north, [0, 360)) and
// its raw field (microtesla, the accelerometer's axes; zero when the compass gives none).
struct RigCompassReading {
  float heading = 0.0f;
  engine::Vec3 field{0.0f};
};

class RigHeadTracker {
 public:
  static constexpr int kGyroBiasArrayLength = 128;
  // The drift estimate is first recomputed this long after the tracker starts, then every
  // `kGyroBiasRecalculateInterval` (seconds of the frame clock).
  static constexpr double kGyroBiasRecalculateDelay = 0.1;
  static constexpr double kGyroBiasRecalculateInterval = 0.2;
  // The compass reference is taken this long after the compass is switched on.
  static constexpr double kCompassReferenceDelay = 0.1;

  // The rig's own yaw of the head, in [-180, 180] after each frame's wrap.
  float rotationY = 0.0f;
  // The sensor yaw of the previous frame, in [0, 360).
  float oldRotationY = 0.0f;
  // Low-pass filtered accelerometer vector, g.
  engine::Vec3 meanAcceleration{0.0f};
  // Compass heading minus rotationY when the reference was taken.
  float initCompassHeading = 0.0f;
  // Smoothed change of the per-frame yaw step, per second.
  float gyroYaccel = 0.0f;
  // Real time until which no bias samples are taken (and the compass pulls slowly): a sharp
  // change of the yaw rate.
  double gyroBiasPause = 0.0;
  // Real time until which no bias samples are taken either: the head was not still (its yaw
  // rate after the bias or its accelerometer moved).
  double headStillPause = 0.0;
  // The accelerometer vector smoothed over about 0.1 s, g; compared with meanAcceleration.
  engine::Vec3 steadyAcceleration{0.0f};
  // The yaw rate in blocks of a quarter of a second: the block being summed (degrees turned,
  // seconds), the mean rates of the last four finished blocks (deg/s, the newest last) and how
  // many blocks have finished (counted up to four).
  float yawBlockTurn = 0.0f;
  float yawBlockSeconds = 0.0f;
  std::array<float, 4> yawBlockRates{};
  std::int32_t yawBlocksDone = 0;
  // A frame has run since the start, so the sensor yaw has a previous value to step from.
  bool yawStepsSeen = false;
  // The last frame's head was still: its smoothed rate, still in `meanDeltaGyroY`, goes into
  // the ring if this frame's is too.
  bool sampledLastFrame = false;
  // The magnetic field as learned from undisturbed compass readings: strength (microtesla) and
  // dip (degrees below the horizon; learned only once a reading came with gravity alone).
  bool compassFieldLearned = false;
  bool compassFieldDipLearned = false;
  float compassFieldStrength = 0.0f;
  float compassFieldDip = 0.0f;
  // This frame's compass reading was disturbed; until `compassDisturbedUntil` (real time) the
  // compass does not pull the yaw.
  bool compassDisturbed = false;
  double compassDisturbedUntil = 0.0;
  float oldDeltaRotation = 0.0f;
  // Yaw drift estimate, degrees per second.
  float gyroBias = 0.0f;
  std::int32_t numInGyroBiasArray = 0;
  std::array<float, kGyroBiasArrayLength> gyroBiasArray{};
  std::int32_t numRecalculatesGyroBias = 0;
  // Low-pass filtered yaw rate while the head is still, degrees per second; each still period
  // starts it from the mean rate of the second that showed the head still.
  float meanDeltaGyroY = 0.0f;

  // The start: an empty ring, the accelerometer as it reads now, and a head not known to be
  // still until a full second of it has been seen.
  void startTracking(engine::Vec3 acceleration, double realTime);
  void AddToGyroBiasArray(float f);
  // The bias becomes the mean of all 128 ring entries (the caller asks only while anti-drift is
  // on).
  void recalculateGyroBias();
  void takeCompassReference(float heading) { initCompassHeading = heading - rotationY; }

  // One frame with the head's `rotation` in the scene's frame: the rotation to show. A null
  // `compass` (compass off) leaves the yaw to the gyroscope and the drift estimate.
  engine::Quat updateHeadRotation(const engine::Quat& rotation, engine::Vec3 acceleration,
                                  float dt, double realTime, const RigCompassReading* compass);
  // The end of every frame, gyroscope or not: the mean accelerometer vector follows.
  void followAcceleration(engine::Vec3 acceleration, float dt);

  // The turn about the vertical that recentres a head showing `shown`: minus its yaw.
  static engine::Quat recentring(const engine::Quat& shown);

  // The rotation of the upper 3x3 block, from its diagonal with the signs taken from the
  // off-diagonal differences, not normalised. Element (row r, column c) is matrix[c][r], as glm
  // stores matrices by column.
  static engine::Quat QuaternionFromMatrix(const engine::Mat4& matrix);
  // A sensor library's head matrix m[4r + c] (right-handed: x right, y up, z towards the
  // viewer) with its z axis mirrored into the scene's left-handed frame (m[2], m[6], m[8] and
  // m[9] negated).
  static engine::Mat4 HeadMatrixToScene(std::span<const float, 16> m);

 private:
  // Judges this frame's compass field against the learned one, and learns from it when it is
  // undisturbed; true when the heading may pull the yaw.
  bool compassUndisturbed(engine::Vec3 field, engine::Vec3 acceleration, float dt,
                          double realTime);
};

// Wraps an angle into [-180, 180] as the rig does, by whole turns: values above 180 lose 360
// until they are not, values below -180 gain 360. Non-finite values come back unchanged.
float wrapRigAngle(float degrees);
