#pragma once
// IMU samples synthesized from a head-orientation trajectory, as a phone fixed to the head
// would measure them: the rotation rate, the proper acceleration of gravity (the head turns about
// the sensor, so there is no other acceleration) and the earth's magnetic field, plus a
// constant gyroscope bias and white noise. Deterministic: the same trajectory, settings and
// seed give the same samples, bit for bit.
//
// Sample k comes at startTime + k / rateHz. Its gyroscope reading is the mean rotation rate
// over the interval since the sample before it (the rotation between the two poses divided by
// the interval), so integrating the readings sample by sample gives back the trajectory exactly
// when there is no bias and no noise.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "sim/head_trajectory.h"
#include "sim/imu_recording.h"
#include "sim/imu_stream.h"

namespace sim {

struct ImuSynthesisSettings {
  double rateHz = 200.0;  // samples per second; must be finite, above 0 and at most 10000
  double startTime = 0.0;
  SensorAxes axes = SensorAxes::PhoneLandscapeLeft;
  // Constant gyroscope offset, degrees per second, along the head frame's axes (x right, y up,
  // z towards the viewer): (0, 0.3, 0) is 0.3 deg/s about the vertical axis while the head is
  // level, which makes an uncorrected yaw drift by 36 degrees in two minutes.
  engine::Vec3 gyroBias{0.0f, 0.3f, 0.0f};
  // Standard deviations of the white noise added to each axis of each sample (0: none).
  float gyroNoise = 0.05f;    // degrees per second
  float accelNoise = 0.003f;  // g
  float magNoise = 0.2f;      // microtesla
  std::uint64_t seed = 1;
  // The earth's field: its horizontal strength (pointing to magnetic north) and its downward
  // strength, microtesla.
  float fieldHorizontal = 20.0f;
  float fieldDown = 40.0f;
  // The compass heading of the scene's forward (+z) direction, degrees clockwise from north.
  float forwardHeading = 0.0f;
};

// Settings with every source of error switched off: no bias and no noise.
ImuSynthesisSettings exactImuSettings();

// An endless stream: after the trajectory's last keyframe the head stays where it is.
class SynthesizedImuStream final : public ImuStream {
 public:
  // Settings out of range are logged, one line each, and replaced by their defaults.
  SynthesizedImuStream(HeadTrajectory trajectory, ImuSynthesisSettings settings = {});
  SensorAxes axes() const override { return settings_.axes; }
  const ImuSample* peek() override;
  void pop() override;
  std::unique_ptr<ImuStream> clone() const override;

  const ImuSynthesisSettings& settings() const { return settings_; }
  const HeadTrajectory& trajectory() const { return trajectory_; }

 private:
  ImuSample synthesize(std::int64_t index);
  double gaussian();

  HeadTrajectory trajectory_;
  ImuSynthesisSettings settings_;
  std::mt19937_64 random_;
  std::int64_t next_ = 0;
  std::optional<ImuSample> current_;
};

// The samples of the first `durationSeconds` (from startTime, both ends included) as a
// recording with one segment, e.g. to write a synthetic recording file.
ImuRecording synthesizeRecording(const HeadTrajectory& trajectory,
                                 const ImuSynthesisSettings& settings, double durationSeconds);

}  // namespace sim
