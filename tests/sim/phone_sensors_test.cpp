/*
 * Sends one head motion through a simulated phone and checks that the device's accelerometer, the
 * head tracker and the Ling library all end at the same pose. The library is attached and started,
 * and the phone connected to the world, before the frames run.
 */
#include "sim/phone_sensors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "bindings/native_library.h"
#include "sim/imu_synthesis.h"
#include "tests/sim/sim_test_support.h"

namespace sim {
namespace {

TEST(PhoneSensors, OneMotionReachesTheDeviceAndBothLibrariesFrameByFrame) {
  auto trajectory = HeadTrajectory::fromKeyframes({{0.5, 0, 0, 0}, {1.5, 0, 30, 0}});
  ASSERT_TRUE(trajectory);
  PhoneSensors phone(std::make_unique<SynthesizedImuStream>(*trajectory, exactImuSettings()));
  ASSERT_TRUE(phone.attachLing(testing::lingLibraryPath()));
  auto ling = bindings::NativeLibrary::open(testing::lingLibraryPath());
  ASSERT_TRUE(ling);
  auto* orientation = ling->entryPoint<LingGetGyroOrientationFn>("Ling_GetGyroOrientation");
  ASSERT_EQ(ling->entryPoint<LingInitSensorsFn>("Ling_InitSensors")(), 1);

  engine::World world;  // a stepped clock of 60 frames per second
  auto connection = phone.connect(world);
  phone.headTracker()->activate();
  // 120 frames are 2 s, half a second past the last keyframe, so the head rests at pitch 30.
  world.runFrames(120);

  const engine::Quat truth = engine::euler(30, 0, 0);
  const engine::Vec3 a = world.device().acceleration();
  // 0.5236 rad is 30 degrees, giving about (0, -0.866, -0.5).
  EXPECT_LT(glm::length(a - engine::Vec3(0.0f, -std::cos(0.5236f), -std::sin(0.5236f))), 1e-4f);
  EXPECT_LT(engine::angleBetween(phone.headTracker()->sceneOrientation(), truth), 0.05f);
  float q[4];
  ASSERT_EQ(orientation(&q[0], &q[1], &q[2], &q[3]), 1);
  EXPECT_LT(engine::angleBetween(engine::quatXYZW(q[0], q[1], q[2], q[3]), truth), 0.05f);
  ling->entryPoint<LingUninitSensorsFn>("Ling_UninitSensors")();
}

}  // namespace
}  // namespace sim
