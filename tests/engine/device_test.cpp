/*
 * Checks a device that is built from a profile of facts and fed by a sensor source. Screen layout,
 * sleep timeout, opened URLs and quitting change at once when the device is told, while
 * acceleration and heading come from the sample that beginFrame takes, so a sensor test has to
 * begin a frame before it reads. Tests either hand in a source of their own or steer the scripted
 * one that a default device carries. For refused input they capture the log and check that the old
 * state stays and that each refusal logs an error.
 */
#include "engine/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

// Answers a heading that grows with time and records when it was asked.
class RecordingSensors final : public SensorSource {
 public:
  // The device takes ownership of the source, so the times live in the test's own vector, which
  // has to outlive the device.
  explicit RecordingSensors(std::vector<double>& times) : times_(times) {}
  SensorReading sample(double realTimeSeconds) override {
    times_.push_back(realTimeSeconds);
    // The heading is ten times the sample time, so a reading tells which sample it came from: 5
    // degrees means 0.5 seconds.
    return {{0.0f, -1.0f, 0.0f}, static_cast<float>(realTimeSeconds * 10.0)};
  }

 private:
  std::vector<double>& times_;
};

TEST(DeviceTest, DefaultProfileIsALandscapeAndroidPhone) {
  Device device;
  EXPECT_EQ(device.screenWidth(), 2560);
  EXPECT_EQ(device.screenHeight(), 1440);
  // A plausible phone: the lens layout expects a diagonal between 3.9 and 7.1 inches.
  const float diagonal = std::sqrt(2560.0f * 2560.0f + 1440.0f * 1440.0f) / device.dpi();
  // The diagonal is about 2937 pixels, so the tolerance admits a density of roughly 529 to 539
  // dots per inch.
  EXPECT_NEAR(diagonal, 5.5f, 0.05f);
  EXPECT_EQ(device.platform(), Platform::Android);
  EXPECT_EQ(device.systemLanguageName(), "English");
  EXPECT_TRUE(device.supportsGyroscope());
  EXPECT_TRUE(device.supportsAccelerometer());
  EXPECT_GT(device.systemMemorySizeMB(), 0);
  EXPECT_GT(device.graphicsMemorySizeMB(), 0);
  EXPECT_GT(device.maxTextureSize(), 0);
  EXPECT_FALSE(device.deviceModel().empty());
  EXPECT_FALSE(device.operatingSystem().empty());
  EXPECT_FALSE(device.persistentDataPath().empty());
  EXPECT_TRUE(device.isRunning());
  EXPECT_FALSE(device.compassEnabled());
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::SystemSetting);
}

// Width, density, gyroscope, platform and language are set away from what a default device
// answers, so a getter that ignored the profile would be caught.
TEST(DeviceTest, ProfileFactsAreReportedAsGiven) {
  DeviceProfile profile;
  profile.screenWidth = 1920;
  profile.screenHeight = 1080;
  profile.dpi = 420.0f;
  profile.supportsGyroscope = false;
  profile.platform = Platform::WindowsEditor;
  profile.persistentDataPath = "/tmp/zarvex-data";
  profile.systemLanguage = SystemLanguage::German;
  Device device(profile);
  EXPECT_EQ(device.screenWidth(), 1920);
  EXPECT_EQ(device.dpi(), 420.0f);
  EXPECT_FALSE(device.supportsGyroscope());
  EXPECT_EQ(device.platform(), Platform::WindowsEditor);
  EXPECT_EQ(device.persistentDataPath(), "/tmp/zarvex-data");
  EXPECT_EQ(device.systemLanguageName(), "German");
}

TEST(DeviceTest, OrientationDecidesWhichSideIsTheWidth) {
  Device device;
  // Portrait makes the shorter side the width, so 2560 by 1440 is reported as 1440 by 2560.
  device.setOrientation(ScreenOrientation::Portrait);
  EXPECT_EQ(device.orientation(), ScreenOrientation::Portrait);
  EXPECT_EQ(device.screenWidth(), 1440);
  EXPECT_EQ(device.screenHeight(), 2560);

  // Auto-rotation is set while the layout is portrait. A width of 2560 here would mean that it had
  // fallen back to landscape.
  device.setOrientation(ScreenOrientation::AutoRotation);
  EXPECT_EQ(device.screenWidth(), 1440) << "auto-rotation keeps the current layout";

  device.setOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(device.orientation(), ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(device.screenWidth(), 2560);
  EXPECT_EQ(device.screenHeight(), 1440);

  device.setSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(device.sleepTimeout(), SleepTimeout::NeverSleep);
}

TEST(DeviceTest, ResolutionChangesAndRefusesNonSizes) {
  Device device;
  // Landscape is fixed first so that 1920 by 1080 comes back with its sides unswapped.
  device.setOrientation(ScreenOrientation::LandscapeLeft);
  device.setResolution(1920, 1080, true);
  EXPECT_EQ(device.screenWidth(), 1920);
  EXPECT_EQ(device.screenHeight(), 1080);
  EXPECT_TRUE(device.fullScreen());

  LogCapture log;
  device.setResolution(0, 1080);
  // A refusal is all or nothing: 1280 would be a valid width, but it is not taken because the
  // height is negative.
  device.setResolution(1280, -1);
  EXPECT_EQ(device.screenWidth(), 1920);
  EXPECT_EQ(device.screenHeight(), 1080);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

TEST(DeviceTest, SensorsAreSampledOncePerFrameWithTheFramesRealTime) {
  std::vector<double> times;
  Device device(DeviceProfile{}, std::make_unique<RecordingSensors>(times));
  // Switching the compass on must not take a sample of its own, or the list of times would start
  // with an extra entry.
  device.setCompassEnabled(true);
  EXPECT_TRUE(times.empty()) << "nothing is sampled before the first frame";

  device.beginFrame(0.5);
  EXPECT_FLOAT_EQ(device.compassHeading(), 5.0f);
  EXPECT_EQ(device.acceleration(), glm::vec3(0.0f, -1.0f, 0.0f));
  // Further reads within a frame reuse its sample. If each read asked the source, the list would
  // hold more than the two frame times.
  for (int i = 0; i < 3; ++i) device.compassHeading();
  device.beginFrame(0.75);
  EXPECT_FLOAT_EQ(device.compassHeading(), 7.5f);
  EXPECT_EQ(times, (std::vector<double>{0.5, 0.75}));
}

TEST(DeviceTest, CompassReadsNothingWhileOffAndWrapsIntoAFullCircle) {
  Device device;
  device.scriptedSensorSource()->setCompassHeading(-30.0f);
  device.beginFrame(0.0);
  // The source already holds a heading of -30, so the zero comes from the compass being off.
  EXPECT_EQ(device.compassHeading(), 0.0f);
  device.setCompassEnabled(true);
  EXPECT_TRUE(device.compassEnabled());
  // No new frame begins after the compass is switched on, so switching it on is enough to see the
  // heading. -30 wraps to 330, and 725 below loses two full turns and becomes 5.
  EXPECT_FLOAT_EQ(device.compassHeading(), 330.0f);
  device.scriptedSensorSource()->setCompassHeading(725.0f);
  device.beginFrame(0.1);
  EXPECT_FLOAT_EQ(device.compassHeading(), 5.0f);
}

TEST(DeviceTest, ScriptedSensorChangesTakeEffectAtTheirTime) {
  Device device;
  ScriptedSensorSource& sensors = *device.scriptedSensorSource();
  device.setCompassEnabled(true);
  sensors.setAt(1.0, {{1.0f, 0.0f, 0.0f}, 90.0f});
  sensors.setAt(2.0, {{0.0f, 1.0f, 0.0f}, 180.0f});

  device.beginFrame(0.99);
  // Just before the first entry's time the source still gives its resting value, with gravity
  // along negative z.
  EXPECT_EQ(device.acceleration(), glm::vec3(0.0f, 0.0f, -1.0f));
  // An entry counts from its exact time on, so 1.0 already reads the first one. After the last
  // entry its values hold, as the reading at 5.0 shows.
  device.beginFrame(1.0);
  EXPECT_EQ(device.acceleration(), glm::vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(device.compassHeading(), 90.0f);
  device.beginFrame(5.0);
  EXPECT_EQ(device.compassHeading(), 180.0f);
}

TEST(DeviceTest, DeviceWithoutAccelerometerReadsZero) {
  DeviceProfile profile;
  profile.supportsAccelerometer = false;
  Device device(profile);
  device.beginFrame(0.0);
  // The scripted source rests at (0, 0, -1), so a zero vector shows that the profile switched the
  // reading off.
  EXPECT_EQ(device.acceleration(), glm::vec3(0.0f));
}

TEST(DeviceTest, OpenedUrlsReachTheHandlerAndAreKept) {
  Device device;
  // No handler is set yet. The address is still kept, but it is not handed over later when a
  // handler arrives.
  device.openURL("mailto:support@example.com?subject=Troubleshooting");
  std::vector<std::string> handled;
  device.setUrlHandler([&](std::string_view url) { handled.emplace_back(url); });
  device.openURL("https://example.com/help");

  EXPECT_EQ(handled, std::vector<std::string>{"https://example.com/help"});
  EXPECT_EQ(device.openedUrls(),
            (std::vector<std::string>{"mailto:support@example.com?subject=Troubleshooting",
                                      "https://example.com/help"}));

  LogCapture log;
  // An empty address is refused before it is kept: the list stays at two entries and one error is
  // logged.
  device.openURL("");
  EXPECT_EQ(device.openedUrls().size(), 2u);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

TEST(DeviceTest, QuitStopsTheApplication) {
  Device device;
  device.quit();
  EXPECT_FALSE(device.isRunning());
}

TEST(DeviceTest, LanguageNamesAreTheEnginesEnglishSpelling) {
  struct Case {
    SystemLanguage language;
    const char* name;
  };
  for (const Case& c :
       {Case{SystemLanguage::English, "English"}, Case{SystemLanguage::German, "German"},
        Case{SystemLanguage::Russian, "Russian"},
        Case{SystemLanguage::ChineseSimplified, "ChineseSimplified"},
        Case{SystemLanguage::SerboCroatian, "SerboCroatian"},
        Case{SystemLanguage::Unknown, "Unknown"}}) {
    // Each name has to survive both directions. Unknown is a name of its own and maps to a value,
    // whereas text that matches no name gives nullopt.
    EXPECT_EQ(systemLanguageName(c.language), c.name);
    EXPECT_EQ(systemLanguageFromName(c.name), c.language);
  }
  // The lookup respects case, so the lower-case spelling finds nothing.
  EXPECT_EQ(systemLanguageFromName("english"), std::nullopt);
}

}  // namespace
}  // namespace engine
