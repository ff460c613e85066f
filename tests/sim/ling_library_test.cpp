/*
 * Drives the Ling sensor library through its C entry points and compares the orientation it
 * reports with the trajectory that fed it. The test reads through its own handle while LingFeed
 * pushes samples in through another, and both reach the same state because the library is loaded
 * once. Samples count only while the sensors run, so initialising must come before feeding.
 */
#include <gtest/gtest.h>

#include <memory>

#include "bindings/native_library.h"
#include "engine/log.h"
#include "sim/imu_synthesis.h"
#include "sim/ling_feed.h"
#include "tests/sim/sim_test_support.h"

namespace sim {
namespace {

TEST(LingLibrary, TheRigReadsTheFedMotionAsASceneQuaternion) {
  const std::string path = testing::lingLibraryPath();
  // The rig's own load of the library, by the same file: the loader shares one copy.
  auto rig = bindings::NativeLibrary::open(path);
  ASSERT_TRUE(rig);
  auto* init = rig->entryPoint<LingInitSensorsFn>("Ling_InitSensors");
  auto* orientation = rig->entryPoint<LingGetGyroOrientationFn>("Ling_GetGyroOrientation");
  auto* uninit = rig->entryPoint<LingUninitSensorsFn>("Ling_UninitSensors");
  ASSERT_TRUE(init && orientation && uninit);

  auto trajectory = HeadTrajectory::fromKeyframes({{0.5, 0, 0, 0}, {2.5, 60, -15, 10}});
  ASSERT_TRUE(trajectory);
  auto feed =
      LingFeed::open(path, std::make_unique<SynthesizedImuStream>(*trajectory, exactImuSettings()));
  ASSERT_TRUE(feed);

  float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  feed->advanceTo(0.2);  // dropped: the sensors are not running
  EXPECT_EQ(orientation(&q[0], &q[1], &q[2], &q[3]), 0);
  EXPECT_EQ(q[3], 0.0f);

  EXPECT_EQ(init(), 1);
  // A second start is accepted but not counted: the single Ling_UninitSensors below stops the
  // sensors.
  EXPECT_EQ(init(), 1);
  // 1.5 s is halfway, at yaw 30, pitch -7.5 and roll 5; 3.0 s lies past the last keyframe, where
  // the final pose is held.
  for (double t : {1.5, 3.0}) {
    feed->advanceTo(t);
    ASSERT_EQ(orientation(&q[0], &q[1], &q[2], &q[3]), 1);
    const engine::Quat head = engine::quatXYZW(q[0], q[1], q[2], q[3]);
    EXPECT_NEAR(glm::length(head), 1.0f, 1e-5f);
    EXPECT_LT(engine::angleBetween(head, testing::toQuat(trajectory->rotationAt(t))), 0.05f)
        << "at " << t << " s";
  }
  EXPECT_EQ(orientation(nullptr, &q[1], &q[2], &q[3]), 0);

  EXPECT_EQ(uninit(), 1);
  // No unit quaternion has a component of 5, so finding it again shows that a refused read leaves
  // w alone.
  q[3] = 5.0f;
  EXPECT_EQ(orientation(&q[0], &q[1], &q[2], &q[3]), 0);
  EXPECT_EQ(q[3], 5.0f);
}

TEST(LingLibrary, TheSideDoorRefusesABadArray) {
  auto library = bindings::NativeLibrary::open(testing::lingLibraryPath());
  ASSERT_TRUE(library);
  auto* feed = library->entryPoint<LingSimFeedFn>("Ling_SimFeed");
  ASSERT_TRUE(feed);
  const LingSimSample sample{0.0, {0, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(feed(nullptr, 3), -1);
  EXPECT_EQ(feed(&sample, -1), -1);
  // A null array is accepted when the count is zero.
  EXPECT_EQ(feed(nullptr, 0), 0);
}

TEST(LingLibrary, AMissingLibraryGivesNoFeed) {
  engine::LogCapture log;
  EXPECT_FALSE(LingFeed::open("/nonexistent-folder/libling_sensors.so", nullptr));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
}  // namespace sim
