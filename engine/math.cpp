/*
 * Converts between Euler angles, axes and quaternions, and interpolates numbers, vectors and
 * rotations. wrapDegrees gives quatToEuler its range and deltaAngle its shortest turn, which
 * lerpAngle then follows. Degenerate input, such as a zero axis or direction, yields the identity
 * rotation instead of a division by zero.
 */
#include "engine/math.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Quat angleAxis(float degrees, Vec3 axisDirection) {
  const float len = glm::length(axisDirection);
  if (len <= 0.0f) return identityRotation();
  return glm::angleAxis(degrees * kDegToRad, axisDirection / len);
}

Quat eulerToQuat(Vec3 degrees) {
  return angleAxis(degrees.y, axis::kUp) * angleAxis(degrees.x, axis::kRight) *
         angleAxis(degrees.z, axis::kForward);
}

float wrapDegrees(float degrees) {
  // fmod keeps the sign of its input: -450 gives -90, then 270.
  float wrapped = std::fmod(degrees, 360.0f);
  if (wrapped < 0.0f) wrapped += 360.0f;
  // fmod of a tiny negative angle plus 360 rounds to exactly 360 in floats.
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

Vec3 quatToEuler(Quat q) {
  q = glm::normalize(q);
  const Vec3 forward = q * axis::kForward;
  const Vec3 right = q * axis::kRight;
  const Vec3 up = q * axis::kUp;
  // forward.y is minus the sine of the pitch; rounding could push it past 1, where asin gives NaN.
  const float sinPitch = std::clamp(-forward.y, -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sinPitch) > 0.99999f) {
    // Looking straight up or down the yaw and roll axes coincide; put it all into yaw.
    x = sinPitch > 0.0f ? 90.0f : -90.0f;
    // With no roll, right is (cos y, 0, -sin y). Euler (90, 30, 10) reads back as (90, 20, 0), the
    // same rotation.
    y = std::atan2(-right.z, right.x) * kRadToDeg;
    z = 0.0f;
  } else {
    x = std::asin(sinPitch) * kRadToDeg;
    // Both arguments carry the factor cos(pitch), positive here, so it cancels out; the roll below
    // works likewise.
    y = std::atan2(forward.x, forward.z) * kRadToDeg;
    z = std::atan2(right.y, up.y) * kRadToDeg;
  }
  return {wrapDegrees(x), wrapDegrees(y), wrapDegrees(z)};
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  const float len = glm::length(forward);
  if (len <= 1e-6f) return identityRotation();
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) <= 1e-6f) {
    // Forward along the up hint: any right axis perpendicular to forward will do.
    r = glm::cross(std::abs(f.x) < 0.9f ? axis::kRight : axis::kUp, f);
    r = glm::cross(glm::cross(f, r), f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

float deltaAngle(float current, float target) {
  // From 350 to 10, -340 wraps to 20; from 10 to 350, 340 becomes -20.
  float delta = wrapDegrees(target - current);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float angleBetween(Quat a, Quat b) {
  // q and -q are the same rotation, hence abs; the dot product is the cosine of half the angle,
  // hence the doubling.
  const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return 2.0f * std::acos(d) * kRadToDeg;
}

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * clamp01(t); }
Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * clamp01(t); }
Vec4 lerp(Vec4 a, Vec4 b, float t) { return a + (b - a) * clamp01(t); }

Quat lerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  // Negating b keeps its rotation but takes the shorter arc.
  if (glm::dot(a, b) < 0.0f) b = -b;
  const Quat mixed(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                   a.z + (b.z - a.z) * t);
  const float len = glm::length(mixed);
  return len > 0.0f ? mixed / len : identityRotation();
}

Quat slerp(Quat a, Quat b, float t) {
  t = clamp01(t);
  // An all-zero start (a field nobody initialised) has no direction: treat it as the identity
  // so the interpolation still moves towards the target.
  if (glm::length(a) <= 0.0f) a = identityRotation();
  if (glm::length(b) <= 0.0f) b = identityRotation();
  a = glm::normalize(a);
  b = glm::normalize(b);
  float cosTheta = glm::dot(a, b);
  if (cosTheta < 0.0f) {
    b = -b;
    cosTheta = -cosTheta;
  }
  // Near-equal rotations make s almost zero, so the division below would lose precision.
  if (cosTheta > 0.9995f) return lerp(a, b, t);
  const float theta = std::acos(cosTheta);
  const float s = std::sin(theta);
  return glm::normalize(a * (std::sin((1.0f - t) * theta) / s) + b * (std::sin(t * theta) / s));
}

// The result is not wrapped: 350 to 10 at 0.5 gives 360.
float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowards(float current, float target, float maxDelta) {
  // Returning target itself ends the motion exactly, without overshoot: 9 towards 10 by 3 gives
  // 10.
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Mat4 trs(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
  return glm::scale(m, scale);
}

}  // namespace engine
