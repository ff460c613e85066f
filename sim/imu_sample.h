#pragma once
// One reading of the phone's inertial sensors, in the sensor's own axes (see sim/head_axes.h).

#include "engine/math.h"

namespace sim {

struct ImuSample {
  double time = 0.0;        // seconds, on the clock the sample is delivered by (real time)
  engine::Vec3 gyro{0.0f};  // rotation rate, degrees per second, right-handed about each axis
  // Proper acceleration in g: at rest it points up, so a level sensor reads +1 on its up axis.
  engine::Vec3 accel{0.0f};
  engine::Vec3 mag{0.0f};  // magnetic field, microtesla
};

}  // namespace sim
