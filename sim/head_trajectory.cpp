/*
 * Checks keyframes once when a trajectory is built, then answers poses by finding the two
 * keyframes around a time and blending each angle between them. The lookups do no checks of their
 * own: they rely on the list being non-empty and strictly increasing in time.
 */
#include "sim/head_trajectory.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "sim/head_axes.h"

namespace sim {

HeadTrajectory HeadTrajectory::still(double yaw, double pitch, double roll) {
  return HeadTrajectory({HeadPose{0.0, yaw, pitch, roll}});
}

std::optional<HeadTrajectory> HeadTrajectory::fromKeyframes(std::vector<HeadPose> keyframes) {
  if (keyframes.empty()) {
    engine::log::error("Head trajectory: no keyframes");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < keyframes.size(); ++i) {
    const HeadPose& k = keyframes[i];
    if (!std::isfinite(k.time) || !std::isfinite(k.yaw) || !std::isfinite(k.pitch) ||
        !std::isfinite(k.roll)) {
      engine::log::error("Head trajectory: keyframe " + std::to_string(i + 1) +
                         " has a value that is not a finite number");
      return std::nullopt;
    }
    // Equal times are refused too, which keeps the divisor in poseAt above zero.
    if (i > 0 && !(k.time > keyframes[i - 1].time)) {
      engine::log::error("Head trajectory: keyframe " + std::to_string(i + 1) +
                         " does not come after the one before it");
      return std::nullopt;
    }
  }
  return HeadTrajectory(std::move(keyframes));
}

HeadPose HeadTrajectory::poseAt(double time) const {
  if (time <= keyframes_.front().time)
    return {time, keyframes_.front().yaw, keyframes_.front().pitch, keyframes_.front().roll};
  if (time >= keyframes_.back().time)
    return {time, keyframes_.back().yaw, keyframes_.back().pitch, keyframes_.back().roll};
  // The two returns above leave a time strictly inside the range, so `next` is neither the first
  // keyframe nor the end, and `next - 1` exists. With yaw 0 at 0 s and 90 at 2 s, time 0.5 gives f
  // = 0.25 and yaw 22.5.
  const auto next = std::upper_bound(keyframes_.begin(), keyframes_.end(), time,
                                     [](double t, const HeadPose& k) { return t < k.time; });
  const HeadPose& b = *next;
  const HeadPose& a = *(next - 1);
  const double f = (time - a.time) / (b.time - a.time);
  return {time, a.yaw + (b.yaw - a.yaw) * f, a.pitch + (b.pitch - a.pitch) * f,
          a.roll + (b.roll - a.roll) * f};
}

glm::dquat HeadTrajectory::rotationAt(double time) const {
  const HeadPose pose = poseAt(time);
  return sceneEuler(pose.pitch, pose.yaw, pose.roll);
}

}  // namespace sim
