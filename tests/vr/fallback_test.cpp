// The rig on a phone without gyroscope: accelerometer tilt and compass yaw, and the warning
// plane shown once per process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/log.h"
#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"
#include "tests/support/vr_test_support.h"

namespace {

using vr_testing::Phone;
using vr_testing::signedDegrees;

engine::DeviceProfile withoutGyroscope() {
  engine::DeviceProfile profile = vr_testing::phoneProfile();
  profile.supportsGyroscope = false;
  return profile;
}

TEST(RigFallback, PitchAndRollFollowTheTruthOnATrajectory) {
  auto trajectory = sim::HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0},
                                                        {1.0, 0, 0, 0},
                                                        {3.0, 0, 30, 0},
                                                        {5.0, 0, 30, -20},
                                                        {8.0, 0, -20, 15},
                                                        {9.0, 0, -20, 15}});
  ASSERT_TRUE(trajectory);
  Phone phone(withoutGyroscope(), std::make_unique<sim::SynthesizedImuStream>(
                                      *trajectory, sim::ImuSynthesisSettings{}));
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  ASSERT_TRUE(rig.noGyroscope);
  EXPECT_TRUE(phone.world().device().compassEnabled());

  float worstPitch = 0.0f, worstRoll = 0.0f, worstYaw = 0.0f;
  for (int i = 0; i < 10 * 60; ++i) {
    phone.world().runFrame();
    const double t = phone.world().time().realtimeSinceStartup();
    if (t < 0.5) continue;  // the first half second eases in from the identity
    const sim::HeadPose truth = trajectory->poseAt(t);
    const engine::Vec3 e = rig.vrCameraLocal->localEulerAngles();
    worstPitch =
        std::max(worstPitch, std::abs(signedDegrees(e.x) - static_cast<float>(truth.pitch)));
    worstRoll = std::max(worstRoll, std::abs(signedDegrees(e.z) - static_cast<float>(truth.roll)));
    worstYaw = std::max(worstYaw, std::abs(signedDegrees(e.y)));
  }
  std::printf(
      "fallback without gyroscope: worst pitch error %.2f deg, roll %.2f deg, yaw %.2f deg\n",
      worstPitch, worstRoll, worstYaw);
  // The smoothing (a quarter of a second) trails a head turning at 15 deg/s by about 4 degrees.
  EXPECT_LT(worstPitch, 5.0f);
  EXPECT_LT(worstRoll, 5.0f);
  EXPECT_LT(worstYaw, 5.0f);
  // Once the head holds still the smoothing has caught up with the formula, whose tilt is off
  // the truth by a little when pitch and roll combine.
  const engine::Vec3 e = rig.vrCameraLocal->localEulerAngles();
  const FallbackTilt tilt = fallbackTilt(phone.world().device().acceleration());
  // (The frame's reading carries the accelerometer's noise, the smoothed pose much less.)
  EXPECT_NEAR(signedDegrees(e.x), -tilt.pitch * engine::kRadToDeg, 0.5f);
  EXPECT_NEAR(signedDegrees(e.z), tilt.roll * engine::kRadToDeg, 0.5f);
  EXPECT_NEAR(signedDegrees(e.x), -20.0f, 1.5f);
  EXPECT_NEAR(signedDegrees(e.z), 15.0f, 1.5f);
  EXPECT_EQ(rig.rotationY, 0.0f);
}

TEST(RigFallback, ZeroAccelerometerKeepsThePose) {
  Phone phone(withoutGyroscope());
  phone.deviceSensors().setAcceleration({0.0f, -0.8660254f, -0.5f});
  VRCamera& rig = phone.addRig();
  phone.runSeconds(2.0);
  const engine::Quat pose = rig.vrCameraLocal->localRotation();
  EXPECT_NEAR(signedDegrees(rig.vrCameraLocal->localEulerAngles().x), 30.0f, 0.1f);
  phone.deviceSensors().setAcceleration(engine::Vec3(0.0f));
  phone.runSeconds(0.5);
  EXPECT_EQ(rig.vrCameraLocal->localRotation(), pose);
  EXPECT_TRUE(std::isfinite(rig.rotation.w));
}

TEST(RigFallback, WarningPlaneShowsForTenSecondsOncePerProcess) {
  engine::LogCapture log;
  Phone phone(withoutGyroscope());
  VRCamera& first = phone.addRig();
  phone.world().runFrame();
  engine::Object& plane = first.transform().findPath("VRCamera/WarningPlane")->object();
  EXPECT_TRUE(plane.activeSelf());
  EXPECT_FALSE(VRCamera::warningOff);
  EXPECT_FALSE(first.isCallPending("SensorCalibration"));
  phone.runSeconds(9.9);
  EXPECT_TRUE(plane.activeSelf());
  phone.runSeconds(0.2);
  EXPECT_FALSE(plane.activeSelf());

  // A later rig of the same process does not show it again.
  VRCamera& second = phone.addRig();
  phone.world().runFrame();
  EXPECT_TRUE(log.contains("Warning plane off - False"));
  EXPECT_FALSE(second.transform().findPath("VRCamera/WarningPlane")->object().activeSelf());
  EXPECT_FALSE(second.isCallPending("OffWarningPlane"));
  EXPECT_TRUE(phone.world().device().compassEnabled());
}

}  // namespace
