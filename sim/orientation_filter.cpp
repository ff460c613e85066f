#include "sim/orientation_filter.h"

#include <cmath>

#include "sim/head_axes.h"

namespace sim {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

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

}  // namespace

OrientationFilter::OrientationFilter(OrientationFilterSettings settings) : settings_(settings) {}

void OrientationFilter::reset() {
  orientation_ = glm::dquat(1.0, 0.0, 0.0, 0.0);
  started_ = false;
  lastTime_ = 0.0;
}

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
  if (dt > settings_.maxStep) return true;

  orientation_ = turned(orientation_, gyroDegPerSecond * kDegToRad, dt);
  const double g = glm::length(accelG);
  if (g > 0.0 && std::abs(g - 1.0) <= settings_.accelTolerance) {
    // The cross product of the measured and the estimated up turns the estimate towards the
    // measurement; about the vertical axis it is zero, so the yaw is left alone. It is taken
    // after the gyroscope step, so both compare the same instant and a turn leaves no lag.
    const glm::dvec3 estimatedUp = glm::conjugate(orientation_) * glm::dvec3(0.0, 1.0, 0.0);
    orientation_ =
        turned(orientation_, settings_.tiltGain * glm::cross(accelG / g, estimatedUp), dt);
  }
  return true;
}

void rotationMatrixRowMajor(const glm::dquat& rotation, float (&m)[16]) {
  const glm::dmat3 r = glm::mat3_cast(glm::normalize(rotation));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      m[4 * row + col] =
          row < 3 && col < 3 ? static_cast<float>(r[col][row]) : (row == col ? 1.0f : 0.0f);
}

}  // namespace sim
