#pragma once
// A head whose motion can be changed while the phone runs: keyframes in real (unscaled) seconds
// that a scenario adds when a scene begins, or the mouse as the user moves it. A change at time T
// keeps every pose up to T as it was, since the sensors may have read samples up to T already;
// so every reader of the motion sees one history.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "sim/head_trajectory.h"
#include "sim/imu_stream.h"
#include "sim/imu_synthesis.h"

namespace run {

class ScriptedHead {
 public:
  // A still head facing forward, or these keyframes (times strictly increasing).
  explicit ScriptedHead(std::vector<sim::HeadPose> keyframes = {});

  // From `time` on the head follows `keyframes`, whose times count from `time`; what came after
  // `time` before is dropped. Keyframes before `time` would rewrite the past and are left out.
  void followFrom(double time, const std::vector<sim::HeadPose>& keyframes);
  // The head reaches (yaw, pitch) `easeSeconds` after `time`.
  void turnTo(double time, double yaw, double pitch, double easeSeconds);

  sim::HeadPose poseAt(double time) const { return trajectory_.poseAt(time); }
  const sim::HeadTrajectory& trajectory() const { return trajectory_; }

 private:
  void rebuild();
  std::deque<sim::HeadPose> keyframes_;
  sim::HeadTrajectory trajectory_;
};

// The phone's IMU as the head moves, synthesized sample by sample from the head's trajectory at
// the moment the sample is read (sim/imu_synthesis.h, with its bias and noise).
class ScriptedHeadStream final : public sim::ImuStream {
 public:
  ScriptedHeadStream(std::shared_ptr<const ScriptedHead> head, sim::ImuSynthesisSettings settings);
  sim::SensorAxes axes() const override { return settings_.axes; }
  const sim::ImuSample* peek() override;
  void pop() override;
  std::unique_ptr<sim::ImuStream> clone() const override;

 private:
  std::shared_ptr<const ScriptedHead> head_;
  sim::ImuSynthesisSettings settings_;
  std::int64_t next_ = 0;
  std::optional<sim::ImuSample> current_;
};

}  // namespace run
