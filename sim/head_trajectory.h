#pragma once
// A head-orientation trajectory: keyframes of yaw, pitch and roll over time, interpolated
// linearly angle by angle between them and held before the first and after the last. Angles
// are the scene's Euler angles in degrees (pitch about x, yaw about y, roll about z, applied
// roll, pitch, yaw) and are not wrapped, so yaw 0 to 720 is two full turns to the right.

#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <vector>

namespace sim {

struct HeadPose {
  double time = 0.0;  // seconds
  double yaw = 0.0;
  double pitch = 0.0;
  double roll = 0.0;
};

class HeadTrajectory {
 public:
  // A still head, level and facing forward.
  HeadTrajectory() : keyframes_{HeadPose{}} {}
  static HeadTrajectory still(double yaw = 0.0, double pitch = 0.0, double roll = 0.0);
  // Keyframes with finite values in strictly increasing time; anything else (none at all
  // included) is refused with one error line naming the keyframe, and gives no trajectory.
  static std::optional<HeadTrajectory> fromKeyframes(std::vector<HeadPose> keyframes);

  HeadPose poseAt(double time) const;
  // The head's rotation in the scene frame.
  glm::dquat rotationAt(double time) const;
  const std::vector<HeadPose>& keyframes() const { return keyframes_; }

 private:
  explicit HeadTrajectory(std::vector<HeadPose> keyframes) : keyframes_(std::move(keyframes)) {}
  std::vector<HeadPose> keyframes_;
};

}  // namespace sim
