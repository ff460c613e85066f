#include "vr/rig_head_tracker.h"

#include <algorithm>
#include <cmath>

namespace {

// A bias sample needs the smoothed yaw acceleration at or below this for a full second.
constexpr float kSharpTurnYawAccel = 0.2f;
constexpr double kBiasPauseSeconds = 1.0;
// A bias sample also needs the head to have been still over that same second: in every frame
// of it the yaw rate after the current bias within 1.5 deg/s (more than the yaw bias the
// sensor library leaves once it has seen the phone still, less than the slowest deliberate
// turn, so a steady look around is never taken for drift, as it was when only the
// acceleration was asked); the mean yaw rates of its four quarter-seconds within 0.3 deg/s of
// each other (a head settling after a turn or held up by hand wobbles by more, a gyroscope's
// noise averages out below it, and a drift is the same in every quarter); and the
// accelerometer, smoothed over 0.1 s, within 0.02 g of its 0.5 s mean (a head held up by hand
// or neck sways by more; sensor noise stays far below). Each still period starts the smoothed
// rate it samples from the mean rate of that second, not from where the last period left it,
// and a frame's sample goes into the ring only once the next frame has shown the head still
// too: the first frame of a turn is still within the bound, and it is not drift.
constexpr float kStillYawRate = 1.5f;
constexpr float kYawBlockSeconds = 0.25f;
constexpr float kStillYawSpread = 0.3f;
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

void RigHeadTracker::startTracking(engine::Vec3 acceleration, double realTime) {
  gyroBiasArray.fill(0.0f);
  meanAcceleration = acceleration;
  steadyAcceleration = acceleration;
  // Nothing has been seen of the head yet, so its first second is not known to be still.
  headStillPause = realTime + kBiasPauseSeconds;
  yawBlockTurn = 0.0f;
  yawBlockSeconds = 0.0f;
  yawBlocksDone = 0;
  yawStepsSeen = false;
  sampledLastFrame = false;
}

void RigHeadTracker::AddToGyroBiasArray(float f) {
  gyroBiasArray[static_cast<std::size_t>(numInGyroBiasArray)] = f;
  ++numInGyroBiasArray;
  if (numInGyroBiasArray >= kGyroBiasArrayLength) numInGyroBiasArray = 0;
}

void RigHeadTracker::recalculateGyroBias() {
  float sum = 0.0f;
  for (float entry : gyroBiasArray) sum += entry;
  gyroBias = sum / static_cast<float>(kGyroBiasArrayLength);
  ++numRecalculatesGyroBias;
}

engine::Quat RigHeadTracker::updateHeadRotation(const engine::Quat& rotation,
                                                engine::Vec3 acceleration, float dt,
                                                double realTime,
                                                const RigCompassReading* compass) {
  const engine::Vec3 sensorEuler = engine::quatToEuler(rotation);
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
  // The first frame has no sensor yaw of its own to step from, so it starts the blocks.
  if (dt > 0.0f && yawStepsSeen) {
    yawBlockTurn += delta;
    yawBlockSeconds += dt;
    if (yawBlockSeconds >= kYawBlockSeconds) {
      std::copy(yawBlockRates.begin() + 1, yawBlockRates.end(), yawBlockRates.begin());
      yawBlockRates.back() = yawBlockTurn / yawBlockSeconds;
      yawBlocksDone = std::min(yawBlocksDone + 1, static_cast<std::int32_t>(yawBlockRates.size()));
      yawBlockTurn = 0.0f;
      yawBlockSeconds = 0.0f;
      const auto [low, high] = std::minmax_element(yawBlockRates.begin(), yawBlockRates.end());
      if (*high - *low > kStillYawSpread) headStillPause = realTime + kBiasPauseSeconds;
    }
  }
  yawStepsSeen = true;
  const bool sample = realTime > gyroBiasPause && realTime > headStillPause &&
                      yawBlocksDone == static_cast<std::int32_t>(yawBlockRates.size()) &&
                      dt > 0.0f;
  if (sample) {
    if (sampledLastFrame) {
      // Still holds the last frame's smoothed rate, which this frame has now shown still.
      AddToGyroBiasArray(meanDeltaGyroY);
    } else {
      float sum = 0.0f;
      for (float rate : yawBlockRates) sum += rate;
      meanDeltaGyroY = sum / static_cast<float>(yawBlockRates.size());
    }
    meanDeltaGyroY = engine::lerp(meanDeltaGyroY, delta / dt, 10.0f * dt);
  }
  sampledLastFrame = sample;

  rotationY = wrapRigAngle(rotationY + (delta - gyroBias * dt));

  if (compass && compassUndisturbed(compass->field, acceleration, dt, realTime)) {
    const float e = wrapRigAngle(rotationY - (compass->heading - initCompassHeading));
    const float rate =
        realTime > gyroBiasPause - kCompassFastLead ? kCompassFastRate : kCompassSlowRate;
    rotationY -= e * dt * rate;
  }

  return engine::euler(sensorEuler.x, rotationY, sensorEuler.z);
}

bool RigHeadTracker::compassUndisturbed(engine::Vec3 field, engine::Vec3 acceleration, float dt,
                                        double realTime) {
  const float strength = glm::length(field);
  // A compass without a raw vector cannot be judged: its heading is taken as it comes.
  if (!(strength > 0.0f) || !std::isfinite(strength)) return true;
  const float g = glm::length(acceleration);
  const bool gravityOnly = std::abs(g - 1.0f) <= kGravityOnlyTolerance;
  // The acceleration points down at rest, so this is the angle below the horizon.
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

void RigHeadTracker::followAcceleration(engine::Vec3 acceleration, float dt) {
  meanAcceleration = engine::lerp(meanAcceleration, acceleration, 2.0f * dt);
}

engine::Quat RigHeadTracker::recentring(const engine::Quat& shown) {
  return engine::euler(0.0f, -engine::quatToEuler(shown).y, 0.0f);
}

engine::Quat RigHeadTracker::QuaternionFromMatrix(const engine::Mat4& m) {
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

engine::Mat4 RigHeadTracker::HeadMatrixToScene(std::span<const float, 16> m) {
  engine::Mat4 out(1.0f);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c][r] = m[static_cast<std::size_t>(4 * r + c)];
  out[2][0] = -m[2];
  out[2][1] = -m[6];
  out[0][2] = -m[8];
  out[1][2] = -m[9];
  return out;
}
