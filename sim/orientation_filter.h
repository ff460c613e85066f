#pragma once
// The orientation filter of the simulated sensor libraries: it integrates the gyroscope and
// pulls the tilt towards the accelerometer's gravity (a complementary filter of the Mahony
// kind, with a proportional term only). It has no magnetometer, so nothing holds the yaw: a
// gyroscope bias about the vertical axis turns into yaw drift at the bias rate, as on a real
// phone, while a bias about a horizontal axis leaves only a small, steady tilt error.
//
// Samples are in the head frame (x right, y up, z towards the viewer; sim/head_axes.h). The
// first usable sample sets the tilt from its accelerometer reading with yaw 0, so the yaw is
// measured from the heading the head had when the sensors started.
//
// Free of the engine, so that the native sensor library is built from it too.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sim {

struct OrientationFilterSettings {
  // Radians per second of correction per unit of tilt error: the tilt follows the
  // accelerometer with a time constant of about 1 / tiltGain seconds.
  double tiltGain = 1.0;
  // Accelerometer readings further than this from 1 g (the head is being accelerated) are not
  // used for the tilt.
  double accelTolerance = 0.2;
  // A gap between samples longer than this (seconds) is not integrated over.
  double maxStep = 1.0;
};

class OrientationFilter {
 public:
  explicit OrientationFilter(OrientationFilterSettings settings = {});

  // gyro in degrees per second, accel in g, both in the head frame. A sample that is not after
  // the previous one, or that has a value that is not finite, is ignored and gives false.
  bool update(double time, glm::dvec3 gyroDegPerSecond, glm::dvec3 accelG);

  // Head to world, in the head frame; the identity until the first sample.
  const glm::dquat& orientation() const { return orientation_; }
  bool started() const { return started_; }
  double lastTime() const { return lastTime_; }
  void reset();

 private:
  OrientationFilterSettings settings_;
  glm::dquat orientation_{1.0, 0.0, 0.0, 0.0};
  bool started_ = false;
  double lastTime_ = 0.0;
};

// The row-major 4x4 matrix m[4r + c] of a rotation (no translation).
void rotationMatrixRowMajor(const glm::dquat& rotation, float (&m)[16]);

}  // namespace sim
