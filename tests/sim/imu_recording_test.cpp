#include "sim/imu_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/log.h"
#include "sim/imu_synthesis.h"
#include "tests/sim/sim_test_support.h"
#include "tests/support/temp_folder.h"

namespace sim {
namespace {

// The ten columns are time, then x, y and z of gyroscope, accelerometer and magnetometer. The
// names are part of the format: the reader refuses a file whose header it does not know.
constexpr const char* kCsvHeader =
    "time_s,gyro_x_deg_per_s,gyro_y_deg_per_s,gyro_z_deg_per_s,accel_x_g,accel_y_g,accel_z_g,"
    "mag_x_uT,mag_y_uT,mag_z_uT\n";
constexpr const char* kXioHeader =
    "Time (s),Gyroscope X (deg/s),Gyroscope Y (deg/s),Gyroscope Z (deg/s),Accelerometer X (g),"
    "Accelerometer Y (g),Accelerometer Z (g),Magnetometer X (uT),Magnetometer Y (uT),"
    "Magnetometer Z (uT)\n";

// One valid line at time t with fixed readings. std::to_string writes six decimals, so row(0.01)
// starts with 0.010000.
std::string row(double t) { return std::to_string(t) + ",0.1,0.2,0.3,0,0,1,15,0,-40\n"; }

class ImuRecordingTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    const auto path = (folder_.path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  testing_support::TempFolder folder_{"zarvex-imu"};
};

TEST_F(ImuRecordingTest, OurCsvReadsBackAsWritten) {
  auto trajectory = HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0}, {1.0, 45, -10, 5}});
  ASSERT_TRUE(trajectory);
  ImuSynthesisSettings settings;
  settings.axes = SensorAxes::ZUp;
  const ImuRecording written = synthesizeRecording(*trajectory, settings, 1.5);
  ASSERT_EQ(written.samples.size(), 301u);
  const auto path = (folder_.path() / "motion.csv").string();
  ASSERT_TRUE(writeImuCsv(path, written.samples, written.axes));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  engine::LogCapture log;
  const auto read = readImuRecording(path, ImuFileFormat::Csv);
  ASSERT_TRUE(read);
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(read->axes, SensorAxes::ZUp);
  ASSERT_EQ(read->samples.size(), written.samples.size());
  for (std::size_t k = 0; k < read->samples.size(); ++k) {
    EXPECT_EQ(read->samples[k].time, written.samples[k].time);
    EXPECT_EQ(read->samples[k].gyro, written.samples[k].gyro);
    EXPECT_EQ(read->samples[k].accel, written.samples[k].accel);
    EXPECT_EQ(read->samples[k].mag, written.samples[k].mag);
  }
  ASSERT_EQ(read->segments.size(), 1u);
  EXPECT_EQ(read->skippedLines, 0);
}

TEST_F(ImuRecordingTest, BadLinesAreSkippedCountedAndNamed) {
  const std::string text = std::string(kCsvHeader) + row(0.00) +    // line 2
                           "0.01,0.1,abc,0.3,0,0,1,15,0,-40\n" +    // 3: not a number
                           "0.01,0.1,nan,0.3,0,0,1,15,0,-40\n" +    // 4: not finite
                           "0.01,0.1,0.2,0.3,0,0,1,15,0,inf\n" +    // 5: not finite
                           "0.01,0.1,0.2,0.3,0,0,1,15,0\n" +        // 6: nine fields
                           "0.01,0.1,0.2,0.3,0,0,1,15,0,-40,7\n" +  // 7: eleven fields
                           "0.01,0.1,,0.3,0,0,1,15,0,-40\r\n" +     // 8: empty field
                           row(0.01) +                              // 9
                           row(0.005) +                             // 10: backwards
                           row(0.01) +                              // 11: not after
                           "\n" + row(0.02);                        // 13
  engine::LogCapture log;
  const auto read = readImuRecording(file("bad.csv", text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->samples.size(), 3u);
  EXPECT_EQ(read->skippedLines, 8);
  ASSERT_EQ(read->segments.size(), 1u);
  const auto warnings = log.lines(engine::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 8u);
  const int lines[] = {3, 4, 5, 6, 7, 8, 10, 11};
  for (std::size_t i = 0; i < warnings.size(); ++i)
    EXPECT_NE(warnings[i].find("line " + std::to_string(lines[i]) + ":"), std::string::npos)
        << warnings[i];
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(ImuRecordingTest, ManyBadLinesAreNamedUpToACapAndThenCounted) {
  std::string text = kCsvHeader;
  for (int i = 0; i < 30; ++i) text += "x\n";
  text += row(0.0);
  engine::LogCapture log;
  const auto read = readImuRecording(file("noisy.csv", text));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->skippedLines, 30);
  const auto warnings = log.lines(engine::LogLevel::Warning);
  // The first 20 bad lines get a warning each and one last warning sums up the other 10, while
  // skippedLines counts all 30.
  ASSERT_EQ(warnings.size(), 21u);
  EXPECT_NE(warnings.back().find("10 more lines"), std::string::npos) << warnings.back();
}

TEST_F(ImuRecordingTest, AJumpOfMoreThanASecondStartsANewSegment) {
  // From 0.01 to 1.01 is one second and stays in the segment; from 1.01 to 2.5 is 1.49 s and
  // starts a new one.
  const std::string text = std::string(kXioHeader) + row(0.0) + row(0.01) + row(1.01) +
                           row(2.5) /* line 5 */ + row(2.51);
  engine::LogCapture log;
  const auto read = readImuRecording(file("gap.csv", text), ImuFileFormat::Xio);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->samples.size(), 5u);
  // A gap is warned about, but the line after it is kept and begins the second segment.
  EXPECT_EQ(read->skippedLines, 0);
  ASSERT_EQ(read->segments.size(), 2u);
  EXPECT_EQ(read->segment(0).size(), 3u);
  EXPECT_EQ(read->segment(1).front().time, 2.5);
  const auto warnings = log.lines(engine::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("line 5:"), std::string::npos) << warnings[0];
  // This layout has no axes line here, yet the recording is taken as z-up.
  EXPECT_EQ(read->axes, SensorAxes::ZUp);
}

TEST_F(ImuRecordingTest, AFileThatCannotBeReadAsARecordingGivesNoneAndOneError) {
  struct Case {
    const char* what;
    std::string path;
    ImuFileFormat format;
    const char* named;
  };
  const Case cases[] = {
      {"missing file", (folder_.path() / "none.csv").string(), ImuFileFormat::Auto, "cannot be read"},
      {"empty file", file("empty.csv", ""), ImuFileFormat::Auto, "no header"},
      {"other header", file("other.csv", "t,gx,gy,gz\n" + row(0.0)), ImuFileFormat::Auto,
       "line 1:"},
      {"xio asked, ours given", file("ours.csv", std::string(kCsvHeader) + row(0.0)),
       ImuFileFormat::Xio, "line 1:"},
      {"ours asked, xio given",
       file("xio.csv", "# axes: z-up\n\n" + std::string(kXioHeader) + row(0.0)), ImuFileFormat::Csv,
       "line 3:"},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    EXPECT_FALSE(readImuRecording(c.path, c.format)) << c.what;
    const auto errors = log.lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_NE(errors[0].find(c.named), std::string::npos) << c.what << ": " << errors[0];
    EXPECT_NE(errors[0].find(c.path), std::string::npos) << c.what << ": " << errors[0];
  }
}

TEST_F(ImuRecordingTest, PlaybackShiftsTheRecordingToItsStartTime) {
  auto recording = std::make_shared<ImuRecording>(
      *readImuRecording(file("r.csv", std::string(kCsvHeader) + row(5.0) + row(5.5) + row(6.0))));
  // Playback starts at 1.0, so 5.0, 5.5 and 6.0 become 1.0, 1.5 and 2.0. Up to 1.6 the first two
  // are taken.
  RecordedImuStream stream(recording, 1.0);
  std::vector<double> times;
  takeSamplesUntil(stream, 1.6, [&](const ImuSample& s) { times.push_back(s.time); });
  EXPECT_EQ(times, (std::vector<double>{1.0, 1.5}));
  // The clone starts at the position the stream has reached and moves on its own: popping the last
  // sample from the stream leaves it in the clone.
  auto clone = stream.clone();
  stream.pop();
  EXPECT_EQ(stream.peek(), nullptr);
  ASSERT_NE(clone->peek(), nullptr);
  EXPECT_EQ(clone->peek()->time, 2.0);
}

TEST(ImuRecordingFile, TheSharedRecordingReadsWhole) {
  const auto path = testing::sharedImuRecording();
  // The recording is optional, so its absence skips the test and does not fail it.
  if (!path) GTEST_SKIP() << "no shared IMU recording (ZARVEX_SHARED_DATA/imu is absent)";
  engine::LogCapture log;
  const auto read = readImuRecording(*path);
  ASSERT_TRUE(read);
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(read->axes, SensorAxes::ZUp);
  // Over 135.3 s this is about 100 samples a second. A single segment also means no gap of more
  // than a second.
  EXPECT_EQ(read->samples.size(), 13514u);
  EXPECT_EQ(read->skippedLines, 0);
  EXPECT_EQ(read->segments.size(), 1u);
  EXPECT_NEAR(read->duration(), 135.3, 0.1);
  // It starts lying still and flat: gravity on z, hardly any rotation.
  const ImuSample& first = read->samples.front();
  // Acceleration is in g, so a flat sensor at rest reads about 1 on z.
  EXPECT_NEAR(first.accel.z, 1.0f, 0.02f);
  EXPECT_LT(glm::length(first.gyro), 1.0f);
}

}  // namespace
}  // namespace sim
