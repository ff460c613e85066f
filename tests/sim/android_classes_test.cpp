/*
 * Calls the simulated Android classes through JavaBridge, by class and method name, and checks
 * what they answer. registerAndroidClasses fills a bridge from a device profile and, where the
 * sensors matter, a HeadTracker shared with the test. The tests then follow the call chains from
 * the current activity to the display and to the sensor library. Wrong arguments and a platform
 * other than Android must make lookups fail, and LogCapture counts the errors logged for them.
 */
#include "sim/android_classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/log.h"
#include "sim/imu_synthesis.h"
#include "tests/sim/sim_test_support.h"

namespace sim {
namespace {

using bindings::JavaBridge;
using bindings::JavaObject;

// A landscape screen. The 420 dpi are chosen to divide evenly: 420 / 160 = 2.625 is exact in a
// float, so the density can be compared with EXPECT_EQ.
engine::DeviceProfile phone1080() {
  engine::DeviceProfile profile;
  profile.screenWidth = 1920;
  profile.screenHeight = 1080;
  profile.dpi = 420.0f;
  return profile;
}

TEST(AndroidClasses, DisplayMetricsComeFromTheProfileThroughTheActivitysDisplay) {
  JavaBridge bridge(engine::Platform::Android);
  registerAndroidClasses(bridge, phone1080(), nullptr);
  engine::LogCapture log;

  auto player = bridge.findClass(kPlayerClassName);
  ASSERT_TRUE(player);
  auto metrics = bridge.newObject(kDisplayMetricsClassName);
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->get<float>("xdpi"), 0.0f);  // a fresh object holds zeros
  auto activity = player->getStatic<JavaObject>("currentActivity");
  ASSERT_TRUE(activity);
  auto windowManager = activity->call<JavaObject>("getWindowManager");
  ASSERT_TRUE(windowManager);
  auto display = windowManager->call<JavaObject>("getDefaultDisplay");
  ASSERT_TRUE(display);
  // getMetrics returns nothing and writes into the object passed to it, so the fields are read
  // from metrics afterwards.
  EXPECT_TRUE(display->callVoid("getMetrics", *metrics));

  EXPECT_EQ(metrics->get<std::int32_t>("widthPixels"), 1920);
  EXPECT_EQ(metrics->get<std::int32_t>("heightPixels"), 1080);
  EXPECT_EQ(metrics->get<float>("xdpi"), 420.0f);
  EXPECT_EQ(metrics->get<float>("ydpi"), 420.0f);
  EXPECT_EQ(metrics->get<std::int32_t>("densityDpi"), 420);
  EXPECT_EQ(metrics->get<float>("density"), 2.625f);
  EXPECT_EQ(metrics->get<float>("scaledDensity"), 2.625f);
  // Counted before the deliberately wrong call below.
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);

  // The display fills nothing but a metrics object.
  EXPECT_FALSE(display->callVoid("getMetrics", *activity));
}

TEST(AndroidClasses, TheExternalStorageIsTheRootOfTheDataFolder) {
  // The root is the part of the data path before /Android/data. A path without that part is its
  // own root, as in the second row.
  struct Case {
    std::string dataPath;
    std::string root;
  };
  for (const Case& c :
       {Case{"/storage/emulated/0/Android/data/com.zarvex.vr/files", "/storage/emulated/0"},
        Case{"/tmp/zarvex-phone", "/tmp/zarvex-phone"}}) {
    engine::DeviceProfile profile;
    profile.persistentDataPath = c.dataPath;
    JavaBridge bridge(engine::Platform::Android);
    registerAndroidClasses(bridge, profile, nullptr);
    auto environment = bridge.findClass(kEnvironmentClassName);
    ASSERT_TRUE(environment);
    auto directory = environment->callStatic<JavaObject>("getExternalStorageDirectory");
    ASSERT_TRUE(directory);
    EXPECT_EQ(directory->call<std::string>("getPath"), c.root);
  }
}

TEST(AndroidClasses, TheSensorLibraryAnswersTheHeadMatrixAsTheRigAsksForIt) {
  // The test keeps its own reference to the tracker, so it can move time on and see whether the
  // library switched it on.
  auto tracker = std::make_shared<HeadTracker>(
      std::make_unique<SynthesizedImuStream>(HeadTrajectory::still(0, 10, 5), exactImuSettings()));
  JavaBridge bridge(engine::Platform::Android);
  registerAndroidClasses(bridge, phone1080(), tracker);

  auto activity = bridge.findClass(kPlayerClassName)->getStatic<JavaObject>("currentActivity");
  ASSERT_TRUE(activity);
  auto library = bridge.newObject(kHeadTrackerClassName, *activity);
  ASSERT_TRUE(library);
  // Building the library does not start the tracker; only ActivateSensor does.
  EXPECT_FALSE(tracker->active());
  EXPECT_EQ(library->call<bool>("ActivateSensor"), true);
  EXPECT_TRUE(tracker->active());

  // Time moves on after the activation, since samples that pass before it are not used.
  tracker->advanceTo(1.0);
  const auto m = library->callStatic<std::vector<float>>("getHeadMatrix");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 16u);
  // still takes yaw, pitch, roll and euler takes pitch, yaw, roll, so both describe pitch 10 and
  // roll 5.
  EXPECT_LT(engine::angleBetween(testing::rigRotationFromHeadMatrix(*m), engine::euler(10, 0, 5)),
            0.01f);

  // The library is built with the activity and nothing else.
  engine::LogCapture log;
  // No argument and an int instead of the activity: each is refused with one error.
  EXPECT_FALSE(bridge.newObject(kHeadTrackerClassName));
  EXPECT_FALSE(bridge.newObject(kHeadTrackerClassName, 1));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 2u);
}

TEST(AndroidClasses, NothingAnswersOffAndroidOrWithoutTheLibrary) {
  JavaBridge bridge(engine::Platform::WindowsEditor);
  registerAndroidClasses(bridge, phone1080(), nullptr);
  // Asked before the capture starts, so the three errors below belong to the three lookups that
  // follow.
  EXPECT_FALSE(bridge.hasClass(kHeadTrackerClassName));
  engine::LogCapture log;
  EXPECT_FALSE(bridge.findClass(kPlayerClassName));
  EXPECT_FALSE(bridge.newObject(kDisplayMetricsClassName));
  EXPECT_FALSE(bridge.findClass(kEnvironmentClassName));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 3u);
}

}  // namespace
}  // namespace sim
