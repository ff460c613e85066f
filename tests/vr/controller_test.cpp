// The process-wide set-up: ZarvexController.Init, the sensor bridge it makes, the screen density
// and the display metrics read through the Java bridge.

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/prefs.h"
#include "sim/android_classes.h"
#include "tests/support/vr_test_support.h"
#include "vr/display_metrics_android.h"
#include "vr/java_class_names.h"
#include "vr/vr_sensor.h"
#include "vr/zarvex_controller.h"

namespace {

using vr_testing::Phone;

// The rig and the simulated phone each define these Java class names. Checking them here turns a
// mismatch into a compile error instead of a failed class lookup in a running test.
static_assert(kPlayerActivityClassName == sim::kPlayerClassName);
static_assert(kSensorLibraryClassName == sim::kHeadTrackerClassName);
static_assert(kDisplayMetricsClassName == sim::kDisplayMetricsClassName);

// Init keeps its results in static members, which Phone resets at both ends, so the first call
// here starts from nothing. The expected 420 is the dpi of phoneProfile().
TEST(ZarvexControllerInit, RunsOncePerProcess) {
  Phone phone;
  ASSERT_TRUE(phone.world().prefs()->setFloat(kLensDistancePrefKey, 56.0f).ok());
  ZarvexController::Init(phone.world());
  ASSERT_TRUE(ZarvexController::vrs);
  // Kept to compare after the second Init: the same address shows that the sensor was not
  // replaced.
  VRSensor* first = ZarvexController::vrs.get();
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 56.0f);
  EXPECT_EQ(ZarvexController::dpi, 420.0f);

  // Later changes of the store are not read again in this process.
  ASSERT_TRUE(phone.world().prefs()->setFloat(kLensDistancePrefKey, 60.0f).ok());
  ZarvexController::Init(phone.world());
  EXPECT_EQ(ZarvexController::vrs.get(), first);
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 56.0f);
}

// The key is never written, and that is an ordinary state: the distance is 0 and nothing is warned
// about.
TEST(ZarvexControllerInit, AbsentLensDistanceMeansNoViewer) {
  engine::LogCapture log;
  Phone phone;
  ZarvexController::Init(phone.world());
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 0.0f);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Warning), 0u);
}

// A value stored with the wrong type is not converted: the integer 55 reads as 0, not 55. Unlike
// an absent key, it logs one warning.
TEST(ZarvexControllerInit, StoredIntegerIsNotAFloat) {
  engine::LogCapture log;
  Phone phone;
  ASSERT_TRUE(phone.world().prefs()->setInt(kLensDistancePrefKey, 55).ok());
  ZarvexController::Init(phone.world());
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 0.0f);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Warning), 1u);
}

// The sensor has to outlive the scene it was made in. The activation count tells a surviving
// sensor from one made again, since a second start of the library would raise it to 2.
TEST(VRSensorBridge, StartsTheLibraryAndSurvivesSceneChanges) {
  Phone phone;
  engine::SceneList scenes;
  scenes.add("first", [](engine::World&) {});
  scenes.add("second", [](engine::World&) {});
  phone.world().setScenes(std::move(scenes));
  ASSERT_TRUE(phone.world().openScene(0));
  ZarvexController::Init(phone.world());
  // The sensor gets a frame to run before its state is checked.
  phone.world().runFrame();
  ASSERT_TRUE(ZarvexController::vrs);
  EXPECT_TRUE(ZarvexController::vrs->_ao.has_value());
  EXPECT_TRUE(ZarvexController::vrs->jc.has_value());
  EXPECT_EQ(phone.library().activations, 1);
  EXPECT_EQ(phone.world().device().sleepTimeout(), engine::SleepTimeout::NeverSleep);

  ASSERT_TRUE(phone.world().loadScene(1));
  phone.world().runFrames(2);
  EXPECT_TRUE(ZarvexController::vrs);
  EXPECT_EQ(phone.library().activations, 1);
}

// The bridge is detached only after Phone is built, because the phone registers its scripted
// library through it. Init must still make the sensor, which is dereferenced below, and report the
// missing bridge in the log.
TEST(VRSensorBridge, WithoutAJavaBridgeTheLibraryIsNotStarted) {
  engine::LogCapture log;
  Phone phone;
  phone.world().services().detach<bindings::JavaBridge>();
  ZarvexController::Init(phone.world());
  phone.world().runFrame();
  EXPECT_FALSE(ZarvexController::vrs->_ao.has_value());
  EXPECT_TRUE(
      log.contains("VRSensor: no Java bridge is installed; the sensor library is not started"));
}

// Android defines density relative to 160 dpi, so a 420 dpi screen gives 420 / 160 = 2.625. The
// scaled density is expected to be the same.
TEST(DisplayMetricsAndroid, ReadsTheSevenMetricsOnAndroid) {
  Phone phone;
  DisplayMetricsAndroid::DisplayMetricsAndroidInit(phone.world());
  EXPECT_EQ(DisplayMetricsAndroid::WidthPixels(), 1920);
  EXPECT_EQ(DisplayMetricsAndroid::HeightPixels(), 1080);
  EXPECT_EQ(DisplayMetricsAndroid::XDPI(), 420.0f);
  EXPECT_EQ(DisplayMetricsAndroid::YDPI(), 420.0f);
  EXPECT_EQ(DisplayMetricsAndroid::DensityDPI(), 420);
  EXPECT_FLOAT_EQ(DisplayMetricsAndroid::Density(), 420.0f / 160.0f);
  EXPECT_FLOAT_EQ(DisplayMetricsAndroid::ScaledDensity(), 420.0f / 160.0f);
}

// On a platform other than Android the metrics keep their zeros and CalculateDPI takes the device
// profile's value. The profile is given 96 so that the result cannot be mistaken for the phone's
// usual 420. None of this counts as an error.
TEST(DisplayMetricsAndroid, ElsewhereDoesNothingAndTheEngineGivesTheDensity) {
  engine::LogCapture log;
  engine::DeviceProfile profile = vr_testing::phoneProfile();
  profile.platform = engine::Platform::LinuxEditor;
  profile.dpi = 96.0f;
  Phone phone(profile);
  DisplayMetricsAndroid::DisplayMetricsAndroidInit(phone.world());
  EXPECT_EQ(DisplayMetricsAndroid::XDPI(), 0.0f);
  EXPECT_EQ(DisplayMetricsAndroid::WidthPixels(), 0);
  ZarvexController::CalculateDPI(phone.world());
  EXPECT_EQ(ZarvexController::dpi, 96.0f);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

// The platform is still Android here, so a missing bridge is an error, logged once. The density
// becomes 0 and does not fall back to the profile's 420, in contrast to the case above.
TEST(DisplayMetricsAndroid, WithoutABridgeTheValuesStayAndTheDensityIsZero) {
  engine::LogCapture log;
  Phone phone;
  phone.world().services().detach<bindings::JavaBridge>();
  ZarvexController::CalculateDPI(phone.world());
  EXPECT_EQ(DisplayMetricsAndroid::XDPI(), 0.0f);
  EXPECT_EQ(ZarvexController::dpi, 0.0f);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
