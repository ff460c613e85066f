/*
 * Checks the samples a SynthesizedImuStream makes from a head trajectory against values worked out
 * by hand, and then the trajectory's own interpolation and refusals. The stream tests pair a
 * trajectory with settings and mostly drain the stream through take(). A stream remembers how far
 * it has been read, so a second take() on it returns the stretch after the first, and several
 * tests depend on that order.
 */
#include "sim/imu_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/log.h"
#include "sim/head_axes.h"

namespace sim {
namespace {

glm::dvec3 d(engine::Vec3 v) { return glm::dvec3(v); }

// Collects the samples from where the stream stands up to and including `until`. Calling it twice
// therefore splits a stream without a gap or a repeat.
std::vector<ImuSample> take(ImuStream& stream, double until) {
  std::vector<ImuSample> out;
  takeSamplesUntil(stream, until, [&](const ImuSample& s) { out.push_back(s); });
  return out;
}

TEST(ImuSynthesis, AStillHeadReadsGravityAndTheBiasInTheSensorsAxes) {
  struct Case {
    SensorAxes axes;
    glm::dvec3 accel;  // gravity's proper acceleration: the sensor's up axis
    glm::dvec3 gyro;   // the bias about the head's vertical axis
  };
  for (const Case& c : {Case{SensorAxes::PhoneLandscapeLeft, {1, 0, 0}, {0.3, 0, 0}},
                        Case{SensorAxes::ZUp, {0, 0, 1}, {0, 0, 0.3}}}) {
    ImuSynthesisSettings settings = exactImuSettings();
    settings.axes = c.axes;
    // Given in the head's axes, where y is up; the expected values are the same 0.3 seen in the
    // sensor's axes, on x or on z depending on the mounting.
    settings.gyroBias = {0.0f, 0.3f, 0.0f};
    SynthesizedImuStream stream(HeadTrajectory::still(), settings);
    const auto samples = take(stream, 2.0);
    // 2 s at 200 Hz are 400 intervals, and both end samples count.
    ASSERT_EQ(samples.size(), 401u);
    for (const ImuSample& s : samples) {
      EXPECT_NEAR(glm::length(d(s.accel) - c.accel), 0.0, 1e-6) << sensorAxesName(c.axes);
      EXPECT_NEAR(glm::length(d(s.gyro) - c.gyro), 0.0, 1e-6) << sensorAxesName(c.axes);
      // Only the length is compared, about 44.72, so one expected value serves both mountings.
      EXPECT_NEAR(glm::length(d(s.mag)), std::hypot(20.0, 40.0), 1e-4);
    }
  }
}

TEST(ImuSynthesis, AConstantYawRateReadsThatRateAboutTheVerticalAxis) {
  // 300 degrees to the right in 10 s: 30 deg/s, which a right-handed gyroscope reads as -30
  // about the head's up axis.
  auto trajectory = HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0}, {10.0, 300, 0, 0}});
  ASSERT_TRUE(trajectory);
  SynthesizedImuStream stream(*trajectory, exactImuSettings());
  // The first half second is thrown away and the loop stops half a second early. The pose is held
  // outside the keyframes, so the rate jumps at 0 s and 10 s, and samples there need not read a
  // steady 30 deg/s.
  take(stream, 0.5);
  for (const ImuSample& s : take(stream, 9.5)) {
    const glm::dvec3 gyro = headFromSensor(stream.axes(), d(s.gyro));
    EXPECT_NEAR(gyro.y, -30.0, 1e-3);
    EXPECT_NEAR(gyro.x, 0.0, 1e-3);
    EXPECT_NEAR(gyro.z, 0.0, 1e-3);
    // Turning about the vertical axis leaves gravity where it was.
    EXPECT_NEAR(glm::length(headFromSensor(stream.axes(), d(s.accel)) - glm::dvec3(0, 1, 0)), 0.0,
                1e-6);
  }
}

TEST(ImuSynthesis, SamplesComeAtTheRateAndRepeatWithTheSeed) {
  // The default settings are used here, not the exact ones, because the seed must make a
  // difference to the samples.
  ImuSynthesisSettings settings;
  settings.rateHz = 250.0;
  settings.startTime = 3.0;
  auto trajectory = HeadTrajectory::fromKeyframes({{3.0, 0, 0, 0}, {5.0, 90, 20, -10}});
  ASSERT_TRUE(trajectory);
  SynthesizedImuStream a(*trajectory, settings);
  const auto first = take(a, 3.1);
  // 0.1 s at 250 Hz is 25 intervals, so 26 samples with both ends.
  ASSERT_EQ(first.size(), 26u);
  for (std::size_t k = 0; k < first.size(); ++k) EXPECT_DOUBLE_EQ(first[k].time, 3.0 + k / 250.0);

  // A clone goes on with the same samples; a fresh stream with the seed repeats them all.
  auto clone = a.clone();
  const auto restA = take(a, 5.0);
  const auto restClone = take(*clone, 5.0);
  SynthesizedImuStream again(*trajectory, settings);
  const auto all = take(again, 5.0);
  ASSERT_EQ(restA.size(), restClone.size());
  ASSERT_EQ(all.size(), first.size() + restA.size());
  // `all` starts at 3.0 s but restA only after the first 26 samples, hence the offset into `all`.
  for (std::size_t k = 0; k < restA.size(); ++k) {
    EXPECT_EQ(restA[k].gyro, restClone[k].gyro);
    EXPECT_EQ(restA[k].accel, all[first.size() + k].accel);
    EXPECT_EQ(restA[k].mag, all[first.size() + k].mag);
  }

  settings.seed = 2;
  SynthesizedImuStream other(*trajectory, settings);
  // Reading up to the start time itself yields the one sample at 3.0 s, which is enough to
  // compare.
  EXPECT_NE(take(other, 3.0).front().gyro, first.front().gyro);
}

TEST(ImuSynthesis, SettingsOutOfRangeAreLoggedAndReplaced) {
  ImuSynthesisSettings settings = exactImuSettings();
  settings.rateHz = 0.0;
  settings.gyroNoise = -1.0f;
  // Must exist before the stream, whose constructor checks the settings and logs one error for
  // each of the two bad ones.
  engine::LogCapture log;
  SynthesizedImuStream stream(HeadTrajectory(), settings);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 2u);
  EXPECT_EQ(stream.settings().rateHz, 200.0);
  EXPECT_EQ(stream.settings().gyroNoise, 0.0f);
}

TEST(HeadTrajectory, InterpolatesEachAngleAndHoldsOutsideItsKeyframes) {
  // Yaw runs through the full turn from 10 to 370 and is not wrapped: halfway it is 190, where the
  // shortest way round would stay at 10.
  auto trajectory = HeadTrajectory::fromKeyframes({{1.0, 10, 0, 0}, {3.0, 370, -20, 40}});
  ASSERT_TRUE(trajectory);
  const HeadPose mid = trajectory->poseAt(2.0);
  EXPECT_DOUBLE_EQ(mid.yaw, 190.0);
  EXPECT_DOUBLE_EQ(mid.pitch, -10.0);
  EXPECT_DOUBLE_EQ(mid.roll, 20.0);
  EXPECT_DOUBLE_EQ(trajectory->poseAt(0.0).yaw, 10.0);
  EXPECT_DOUBLE_EQ(trajectory->poseAt(9.0).yaw, 370.0);
  // The scene's Euler convention: yaw 90 turns forward into +x.
  const glm::dvec3 forward = HeadTrajectory::still(90.0).rotationAt(0.0) * glm::dvec3(0, 0, 1);
  EXPECT_NEAR(glm::length(forward - glm::dvec3(1, 0, 0)), 0.0, 1e-12);
}

TEST(HeadTrajectory, RefusesKeyframesThatAreNotInOrderOrNotFinite) {
  const std::vector<std::vector<HeadPose>> bad = {
      {},
      {{0.0, 0, 0, 0}, {0.0, 10, 0, 0}},
      {{1.0, 0, 0, 0}, {0.5, 10, 0, 0}},
      {{0.0, NAN, 0, 0}},
      {{0.0, 0, 0, 0}, {INFINITY, 0, 0, 0}},
  };
  for (const auto& keyframes : bad) {
    // Made anew for each list, so the count of one error belongs to that list alone.
    engine::LogCapture log;
    EXPECT_FALSE(HeadTrajectory::fromKeyframes(keyframes));
    EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
  }
}

}  // namespace
}  // namespace sim
