#include "sim/orientation_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/head_axes.h"

namespace sim {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
// The direction the head looks, in the head frame: its heading is the yaw the rig shows.
constexpr glm::dvec3 kForward(0.0, 0.0, -1.0);

bool finite(const glm::dvec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The level-yaw orientation whose up axis is the measured one; the identity for a zero
// reading. Built in the scene's Euler terms (pitch, then roll, no yaw) and mirrored.
glm::dquat tiltFrom(const glm::dvec3& accel) {
  const double length = glm::length(accel);
  if (!(length > 0.0)) return glm::dquat(1.0, 0.0, 0.0, 0.0);
  const glm::dvec3 up = mirrorZ(accel / length);  // the world's up, seen in the scene's body axes
  const double pitch = std::asin(glm::clamp(-up.z, -1.0, 1.0));
  const double roll = std::atan2(up.x, up.y);
  const glm::dquat scene =
      glm::angleAxis(pitch, glm::dvec3(1, 0, 0)) * glm::angleAxis(roll, glm::dvec3(0, 0, 1));
  return mirrorZ(scene);
}

// `q` turned by the body rate `rate` (radians per second) for `dt` seconds.
glm::dquat turned(const glm::dquat& q, const glm::dvec3& rate, double dt) {
  const double speed = glm::length(rate);
  if (!(speed > 0.0)) return q;
  return glm::normalize(q * glm::angleAxis(speed * dt, rate / speed));
}

// `q` turned about the world's vertical so that its forward direction gets back the heading
// (azimuth) of `forwardBefore`, in proportion to cos² of its elevation: wholly for a level
// look, less and less towards the vertical, where the heading means little and restoring it
// would turn the head about wildly.
glm::dquat keepHeading(const glm::dquat& q, const glm::dvec3& forwardBefore) {
  const glm::dvec3 forward = q * kForward;
  const double level = 1.0 - forward.y * forward.y;
  if (level < 1e-6 || 1.0 - forwardBefore.y * forwardBefore.y < 1e-6) return q;
  double turn = std::atan2(forwardBefore.x, forwardBefore.z) - std::atan2(forward.x, forward.z);
  turn = std::remainder(turn, 2.0 * std::numbers::pi);
  return glm::normalize(glm::angleAxis(turn * level, glm::dvec3(0.0, 1.0, 0.0)) * q);
}

double largestComponent(const glm::dvec3& v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

}  // namespace

OrientationFilter::OrientationFilter(OrientationFilterSettings settings) : settings_(settings) {}

void OrientationFilter::reset() { *this = OrientationFilter(settings_); }

bool OrientationFilter::update(double time, glm::dvec3 gyroDegPerSecond, glm::dvec3 accelG) {
  if (!std::isfinite(time) || !finite(gyroDegPerSecond) || !finite(accelG)) return false;
  if (!started_) {
    orientation_ = tiltFrom(accelG);
    started_ = true;
    lastTime_ = time;
    return true;
  }
  if (!(time > lastTime_)) return false;
  const double dt = time - lastTime_;
  lastTime_ = time;
  if (dt > settings_.maxStep) {
    // Nothing is known about the gap: the stillness is judged afresh after it.
    sum_ = {};
    sumSeconds_ = 0.0;
    blocksFilled_ = 0;
    still_ = false;
    holding_ = false;
    return true;
  }

  accelG -= offset_;
  glm::dvec3 turn = gyroDegPerSecond - bias_;
  if (holding_) {
    const glm::dvec3 up = glm::conjugate(orientation_) * glm::dvec3(0.0, 1.0, 0.0);
    const double vertical = glm::dot(turn, up);
    if (std::abs(vertical) <= settings_.holdVerticalBound)
      turn -= vertical * up;
    else
      holding_ = false;
  }
  orientation_ = turned(orientation_, turn * kDegToRad, dt);
  const double g = glm::length(accelG);
  const double weight =
      g > 0.0 ? std::max(0.0, 1.0 - std::abs(g - 1.0) / settings_.accelTolerance) : 0.0;
  if (weight > 0.0) {
    // The cross product of the measured and the estimated up turns the estimate towards the
    // measurement; about the vertical axis it is zero, so the yaw is left alone. It is taken
    // after the gyroscope step, so both compare the same instant and a turn leaves no lag.
    const glm::dvec3 estimatedUp = glm::conjugate(orientation_) * glm::dvec3(0.0, 1.0, 0.0);
    const glm::dvec3 error = glm::cross(accelG / g, estimatedUp);
    const glm::dvec3 forwardBefore = orientation_ * kForward;
    orientation_ = turned(orientation_, settings_.tiltGain * weight * error, dt);
    orientation_ = keepHeading(orientation_, forwardBefore);
    correctedSeconds_ += weight * dt;
    if (correctedSeconds_ * settings_.tiltGain >= settings_.motionBiasSettle)
      learnWhileMoving(dt, gyroDegPerSecond, accelG, g, error);
  }
  addToBlock(dt, gyroDegPerSecond, accelG);
  return true;
}

// The integral term of a complementary filter, as an EKF's bias state learns from the
// accelerometer: a bias about an axis that is level now tilts the estimate at its own rate,
// which the proportional correction only holds off at a steady error of bias / tiltGain (4
// degrees for a phone's 4 deg/s, which the head then shows and leaks into its yaw as it
// turns). `error` is perpendicular to the estimated up, so only the level axes are taught;
// as the phone turns, each of its axes is level at some time. Hand-held recordings are never
// still for the block learner, so without this a phone's bias about its level axes is never
// learned; the gates keep the accelerations of a moving hand, which have no steady direction
// in the phone's frame, from teaching a bias of their own. Under the same gates the
// accelerometer's offset is taught too: an offset's part along gravity shows as |a| off 1 g,
// the rest as a tilt error that changes as the phone tilts, which a bias's does not.
void OrientationFilter::learnWhileMoving(double dt, const glm::dvec3& gyro,
                                         const glm::dvec3& accel, double g,
                                         const glm::dvec3& error) {
  const double weight = 1.0 - std::abs(g - 1.0) / settings_.motionBiasAccelTolerance;
  if (!(weight > 0.0) || glm::length(gyro - bias_) >= settings_.motionBiasMaxRate ||
      std::asin(std::min(1.0, glm::length(error))) >= settings_.motionBiasMaxError * kDegToRad)
    return;
  bias_ = glm::clamp(bias_ - settings_.motionBiasGain * weight * dt / kDegToRad * error,
                     -settings_.maxBias, settings_.maxBias);
  const glm::dvec3 measuredUp = accel / g;
  const glm::dvec3 turn = gyro - bias_;
  const double tilting = std::clamp(
      glm::length(turn - glm::dot(turn, measuredUp) * measuredUp) / settings_.offsetTiltRate - 1.0,
      0.0, 1.0);
  offset_ = glm::clamp(offset_ + weight * dt *
                                     (settings_.offsetGain * (g - 1.0) * measuredUp +
                                      settings_.offsetTiltGain * tilting *
                                          glm::cross(measuredUp, error)),
                       -settings_.maxAccelOffset, settings_.maxAccelOffset);
}

void OrientationFilter::addToBlock(double dt, const glm::dvec3& gyro, const glm::dvec3& accel) {
  sum_.gyro += gyro * dt;
  sum_.accel += accel * dt;
  sumSeconds_ += dt;
  if (sumSeconds_ >= settings_.stillBlockSeconds) closeBlock();
}

void OrientationFilter::closeBlock() {
  blocks_[static_cast<std::size_t>(nextBlock_)] = {sum_.gyro / sumSeconds_,
                                                   sum_.accel / sumSeconds_};
  nextBlock_ = (nextBlock_ + 1) % kStillBlocks;
  blocksFilled_ = std::min(blocksFilled_ + 1, kStillBlocks);
  sum_ = {};
  sumSeconds_ = 0.0;
  if (blocksFilled_ < kStillBlocks) return;

  Block mean;
  for (const Block& b : blocks_) {
    mean.gyro += b.gyro / double(kStillBlocks);
    mean.accel += b.accel / double(kStillBlocks);
  }
  still_ = std::abs(glm::length(mean.accel) - 1.0) <= settings_.stillAccelTolerance;
  for (const Block& b : blocks_)
    still_ = still_ && largestComponent(b.gyro - mean.gyro) <= settings_.stillGyroSpread &&
             largestComponent(b.accel - mean.accel) <= settings_.stillAccelSpread;
  holding_ = still_;
  if (!still_) return;

  // Split the step into its part about the measured vertical and the rest.
  const glm::dvec3 up = glm::normalize(mean.accel);
  const glm::dvec3 step = mean.gyro - bias_;
  const double vertical = glm::dot(step, up);
  glm::dvec3 taught = step - vertical * up;
  if (std::abs(vertical) <= settings_.stillVerticalBound) taught += vertical * up;
  const double share = std::min(1.0, settings_.stillBlockSeconds / settings_.stillBiasTime);
  bias_ = glm::clamp(bias_ + share * taught, -settings_.maxBias, settings_.maxBias);
}

void rotationMatrixRowMajor(const glm::dquat& rotation, float (&m)[16]) {
  const glm::dmat3 r = glm::mat3_cast(glm::normalize(rotation));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      m[4 * row + col] =
          row < 3 && col < 3 ? static_cast<float>(r[col][row]) : (row == col ? 1.0f : 0.0f);
}

}  // namespace sim
