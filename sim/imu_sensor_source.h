#pragma once
// The device's own motion readings (engine::SensorSource) from the phone's IMU samples: the
// accelerometer vector and the compass heading the engine reports to components.
//
// The accelerometer vector is in g along the screen's axes as the viewer holds the phone (x to
// the right, y up, z out of the screen towards the viewer) and points where gravity pulls: a
// level head reads (0, -1, 0) and a phone lying flat, screen up, reads (0, 0, -1). It is the
// negated proper acceleration of the sample. These are the axes the rig's accelerometer fallback
// reads pitch and roll from.
//
// The compass heading is the tilt-compensated magnetic heading of the direction the viewer
// faces (into the screen), degrees clockwise from magnetic north in [0, 360), from the sample's
// magnetometer and accelerometer; like a real compass it is thrown off while the head is being
// accelerated.
//
// A frame at real time t reads the last sample at or before t (before the first sample, the
// first one; after the last, the last one).

#include <memory>
#include <optional>

#include "engine/device.h"
#include "sim/imu_stream.h"

namespace sim {

class ImuSensorSource final : public engine::SensorSource {
 public:
  explicit ImuSensorSource(std::unique_ptr<ImuStream> samples);
  engine::SensorReading sample(double realTimeSeconds) override;

  // The reading one sample gives.
  static engine::SensorReading readingFrom(const ImuSample& sample, SensorAxes axes);

 private:
  std::unique_ptr<ImuStream> samples_;
  std::optional<ImuSample> last_;
};

}  // namespace sim
