#pragma once
// The maker's sensor library, simulated: an orientation filter (sim/orientation_filter.h) over
// the phone's IMU samples, answering the head matrix the rig asks for once per frame. It learns
// the gyroscope's bias while the phone is still; it has no magnetometer, so whatever bias is
// left about the vertical drifts its yaw, as the real library's does.
//
// The head matrix is a 4x4 rotation, row-major (m[4r + c] for row r and column c), in the
// library's own right-handed frame: x right, y up, z towards the viewer. Mirroring its z axis
// (negating m[2], m[6], m[8] and m[9]) gives the head's rotation in the scene's left-handed
// frame, which is what the rig does with it. Its yaw 0 is the heading the head had when the
// sensors were activated.
//
// Samples reach it by their timestamps: `advanceTo(t)` takes every sample up to real time t,
// and the frame loop calls it before the frame's components run. Samples before `activate` are
// passed over, as a sensor that is not running delivers nothing. Main thread only.

#include <array>
#include <cstddef>
#include <memory>

#include "engine/math.h"
#include "sim/imu_stream.h"
#include "sim/orientation_filter.h"

namespace sim {

class HeadTracker {
 public:
  // A null stream gives a library that never moves.
  explicit HeadTracker(std::unique_ptr<ImuStream> samples, OrientationFilterSettings settings = {});

  // Starts the sensor processing; the next sample sets the start orientation.
  void activate() { active_ = true; }
  bool active() const { return active_; }

  // Takes every sample whose time is at or before `realTime`; a time before the last one taken
  // changes nothing.
  void advanceTo(double realTime);

  // The identity until the first sample after activation.
  std::array<float, 16> headMatrix() const;
  // The same orientation as a quaternion in the library's frame, and in the scene's frame.
  glm::dquat libraryOrientation() const { return filter_.orientation(); }
  engine::Quat sceneOrientation() const;

  // The filter's gyroscope bias estimate, deg/s in the library's head frame, and its part
  // about the world's vertical as a rate of the scene's yaw (a gyroscope reading +b about up
  // turns the head left, so this is -b).
  glm::dvec3 gyroBias() const { return filter_.gyroBias(); }
  float sceneYawBias() const;
  bool still() const { return filter_.still(); }

  std::size_t samplesTaken() const { return taken_; }

 private:
  std::unique_ptr<ImuStream> samples_;
  OrientationFilter filter_;
  bool active_ = false;
  std::size_t taken_ = 0;
};

}  // namespace sim
