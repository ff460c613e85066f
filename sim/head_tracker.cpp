/*
 * Feeds IMU samples, turned from the sensor's axes into the head frame, to the orientation filter,
 * and reads its orientation back as a matrix, a scene quaternion and a yaw bias.
 */
#include "sim/head_tracker.h"

#include "sim/head_axes.h"

namespace sim {

HeadTracker::HeadTracker(std::unique_ptr<ImuStream> samples, OrientationFilterSettings settings)
    : samples_(std::move(samples)), filter_(settings) {}

void HeadTracker::advanceTo(double realTime) {
  if (!samples_) return;
  const SensorAxes axes = samples_->axes();
  takeSamplesUntil(*samples_, realTime, [&](const ImuSample& s) {
    // Samples are taken off the stream even while inactive, so activation starts at the next one
    // due and not with a backlog.
    if (!active_) return;
    const glm::dvec3 gyro = headFromSensor(axes, glm::dvec3(s.gyro));
    const glm::dvec3 accel = headFromSensor(axes, glm::dvec3(s.accel));
    if (filter_.update(s.time, gyro, accel)) ++taken_;
  });
}

std::array<float, 16> HeadTracker::headMatrix() const {
  float m[16];
  rotationMatrixRowMajor(filter_.orientation(), m);
  std::array<float, 16> out;
  for (int i = 0; i < 16; ++i) out[i] = m[i];
  return out;
}

float HeadTracker::sceneYawBias() const {
  // World up in head axes, the frame the bias is in; mirroring z reverses turns about y, hence the
  // minus below.
  const glm::dvec3 up = glm::conjugate(filter_.orientation()) * glm::dvec3(0.0, 1.0, 0.0);
  return static_cast<float>(-glm::dot(filter_.gyroBias(), up));
}

engine::Quat HeadTracker::sceneOrientation() const {
  const glm::dquat q = mirrorZ(filter_.orientation());
  return engine::quatXYZW(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                          static_cast<float>(q.w));
}

}  // namespace sim
