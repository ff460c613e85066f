#pragma once
// The axis frames of the simulated phone, and the conversions between them.
//
// The scene (engine) frame is left-handed: x right, y up, z forward. Sensors and sensor
// libraries work right-handed, like every real one; their head frame is the scene frame with z
// mirrored: x right, y up, z towards the viewer (out of the phone's screen, which faces the
// eyes in the viewer). A rotation R of the scene frame is S·R·S in the head frame, with
// S = diag(1, 1, -1); as a quaternion (x, y, z, w) becomes (-x, -y, z, w).
//
// The samples of a sensor are in the sensor's own axes, which sit on the head in one of the
// mountings below. Gyroscopes read right-handed rotation rates, so a head turning right (yaw
// growing in the scene's convention) reads negative about the head's up axis.
//
// Header only and free of the engine, so that the native sensor library can use it too.

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <numbers>
#include <optional>
#include <string_view>

namespace sim {

enum class SensorAxes {
  // An Android phone's axes (x right, y up along the screen held in portrait, z out of the
  // screen), the phone lying in the viewer in landscape with its top edge on the left: the
  // phone's x is the head's up, its y the head's left, its z the head's back.
  PhoneLandscapeLeft,
  // A sensor whose z is up when the head is level, x forward and y to the left (a board or a
  // recording unit lying flat on the head).
  ZUp,
};

inline std::string_view sensorAxesName(SensorAxes axes) {
  return axes == SensorAxes::ZUp ? "z-up" : "phone-landscape-left";
}

inline std::optional<SensorAxes> sensorAxesFromName(std::string_view name) {
  if (name == "phone-landscape-left") return SensorAxes::PhoneLandscapeLeft;
  if (name == "z-up") return SensorAxes::ZUp;
  return std::nullopt;
}

// A vector in the sensor's axes, in the head frame.
inline glm::dvec3 headFromSensor(SensorAxes axes, glm::dvec3 v) {
  switch (axes) {
    case SensorAxes::PhoneLandscapeLeft:
      return {-v.y, v.x, v.z};
    case SensorAxes::ZUp:
      return {-v.y, v.z, -v.x};
  }
  return v;
}

// A vector in the head frame, in the sensor's axes.
inline glm::dvec3 sensorFromHead(SensorAxes axes, glm::dvec3 v) {
  switch (axes) {
    case SensorAxes::PhoneLandscapeLeft:
      return {v.y, -v.x, v.z};
    case SensorAxes::ZUp:
      return {-v.z, -v.x, v.y};
  }
  return v;
}

// Mirrors z: scene frame to head frame and back (the map is its own inverse).
inline glm::dvec3 mirrorZ(glm::dvec3 v) { return {v.x, v.y, -v.z}; }
inline glm::dquat mirrorZ(glm::dquat q) { return glm::dquat(q.w, -q.x, -q.y, q.z); }

// The scene's Euler rotation (degrees; about z, then x, then y) in double precision.
inline glm::dquat sceneEuler(double pitch, double yaw, double roll) {
  constexpr double kRad = std::numbers::pi / 180.0;
  return glm::angleAxis(yaw * kRad, glm::dvec3(0, 1, 0)) *
         glm::angleAxis(pitch * kRad, glm::dvec3(1, 0, 0)) *
         glm::angleAxis(roll * kRad, glm::dvec3(0, 0, 1));
}

}  // namespace sim
