#pragma once
// The geometry conventions every component relies on, in one place.
//
// Coordinates are left-handed with y up, z forward and x right. Rotations are unit quaternions;
// rotating a vector is the ordinary quaternion product, so Euler (0, 90, 0) turns +z into +x and
// Euler (90, 0, 0) turns +z into -y (pitching down). Euler angles are degrees, applied about z
// first, then x, then y (q = qy * qx * qz), and read back in [0, 360). Every interpolation clamps
// its factor to [0, 1].

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <numbers>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Red, green, blue, alpha, each 0 .. 1.
using Color = glm::vec4;

// Pi for the whole tree (kPiF where the arithmetic is float).
inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;
inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.29578f;

namespace axis {
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
}  // namespace axis

// Builds a quaternion from its components in the order the system writes them: x, y, z, w.
inline Quat quatXYZW(float x, float y, float z, float w) { return Quat(w, x, y, z); }
inline Quat identityRotation() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

// The rotation that turns z degrees about z, then x about x, then y about y.
Quat eulerToQuat(Vec3 degrees);
inline Quat euler(float x, float y, float z) { return eulerToQuat({x, y, z}); }
// The Euler angles of a rotation, each in [0, 360); at +-90 degrees of pitch the roll reads 0.
Vec3 quatToEuler(Quat rotation);

// Rotation of `degrees` about `axisDirection` (normalised here).
Quat angleAxis(float degrees, Vec3 axisDirection);

// The rotation whose forward axis points along `forward` and whose up axis is as close to `up`
// as possible. A zero forward gives the identity; a forward parallel to `up` picks another up.
Quat lookRotation(Vec3 forward, Vec3 up = axis::kUp);

// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);
// The shortest signed angle from `current` to `target`, in (-180, 180].
float deltaAngle(float current, float target);
// The angle in degrees between two rotations.
float angleBetween(Quat a, Quat b);

float clamp01(float t);
float lerp(float a, float b, float t);
Vec2 lerp(Vec2 a, Vec2 b, float t);
Vec3 lerp(Vec3 a, Vec3 b, float t);
Vec4 lerp(Vec4 a, Vec4 b, float t);
// Normalised linear interpolation along the shorter arc.
Quat lerp(Quat a, Quat b, float t);
// Spherical interpolation along the shorter arc.
Quat slerp(Quat a, Quat b, float t);
// Linear interpolation that takes the shorter way round the circle.
float lerpAngle(float a, float b, float t);
// Moves `current` towards `target` by at most `maxDelta`.
float moveTowards(float current, float target, float maxDelta);

// Translation, rotation and scale combined into one matrix (scale first).
Mat4 trs(Vec3 position, Quat rotation, Vec3 scale);

}  // namespace engine
