#include "sim/imu_sensor_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sim/imu_synthesis.h"
#include "tests/sim/sim_test_support.h"

namespace sim {
namespace {

// The rig's accelerometer fallback, written out from its formulas, in degrees: the rig's
// Euler x is minus the formula's pitch, its Euler z the formula's roll.
struct Tilt {
  float pitch, roll;
};
Tilt rigFallbackTilt(engine::Vec3 a) {
  auto sgn = [](float v) { return v >= 0.0f ? 1.0f : -1.0f; };
  const float pitch = std::atan(-a.z / (sgn(a.y) * std::sqrt(a.y * a.y + 0.01f * a.x * a.x)));
  const float roll = std::atan(-a.x / std::sqrt(a.z * a.z + a.y * a.y));
  return {-engine::kRadToDeg * pitch, engine::kRadToDeg * roll};
}

TEST(ImuSensorSource, TheRigsFallbackFormulasGiveBackPitchAndRoll) {
  struct Case {
    const char* what;
    std::vector<HeadPose> keyframes;
    float tolerance;  // the formulas are exact for one angle at a time, close for both
  };
  const Case cases[] = {
      {"pitch alone", {{0, 0, 0, 0}, {2, 30, 50, 0}, {4, -70, -60, 0}}, 0.05f},
      {"roll alone", {{0, 0, 0, 0}, {2, 200, 0, 45}, {4, 10, 0, -60}}, 0.05f},
      {"both", {{0, 0, 0, 0}, {2, 90, 20, 20}, {4, -30, -25, 15}, {6, 0, 10, -25}}, 3.0f},
  };
  for (const Case& c : cases) {
    auto trajectory = HeadTrajectory::fromKeyframes(c.keyframes);
    ASSERT_TRUE(trajectory);
    ImuSensorSource source(std::make_unique<SynthesizedImuStream>(*trajectory, exactImuSettings()));
    for (int n = 0; n <= 10 * c.keyframes.back().time; ++n) {
      // Just after a sample's time, so the frame reads that very sample.
      const double t = n / 10.0;
      const engine::SensorReading reading = source.sample(t + 1e-7);
      const HeadPose truth = trajectory->poseAt(t);
      const Tilt tilt = rigFallbackTilt(reading.acceleration);
      EXPECT_NEAR(tilt.pitch, truth.pitch, c.tolerance) << c.what << " at " << t << " s";
      EXPECT_NEAR(tilt.roll, truth.roll, c.tolerance) << c.what << " at " << t << " s";
    }
  }
}

TEST(ImuSensorSource, ALevelHeadAndAPhoneLyingFlatReadAsTheEngineSays) {
  struct Case {
    HeadTrajectory head;
    engine::Vec3 acceleration;
  };
  // Looking straight down puts the screen face up.
  for (const Case& c : {Case{HeadTrajectory::still(), {0, -1, 0}},
                        Case{HeadTrajectory::still(0, 90, 0), {0, 0, -1}}}) {
    ImuSensorSource source(std::make_unique<SynthesizedImuStream>(c.head, exactImuSettings()));
    EXPECT_LT(glm::length(source.sample(0.0).acceleration - c.acceleration), 1e-5f);
  }
}

TEST(ImuSensorSource, TheCompassFollowsTheHeadingFacedWhateverTheTilt) {
  auto trajectory =
      HeadTrajectory::fromKeyframes({{0, 0, 0, 0}, {4, 180, 30, 20}, {8, 350, -40, -25}});
  ASSERT_TRUE(trajectory);
  ImuSynthesisSettings settings = exactImuSettings();
  settings.forwardHeading = 30.0f;  // the scene's forward points north-north-east
  ImuSensorSource source(std::make_unique<SynthesizedImuStream>(*trajectory, settings));
  for (int n = 0; n <= 32; ++n) {
    const double t = n / 4.0;
    const float heading = source.sample(t + 1e-7).compassHeading;
    const double yaw = trajectory->poseAt(t).yaw;
    EXPECT_GE(heading, 0.0f);
    EXPECT_LT(heading, 360.0f);
    EXPECT_NEAR(engine::deltaAngle(static_cast<float>(30.0 + yaw), heading), 0.0f, 0.05f)
        << "at " << t << " s";
  }
}

TEST(ImuSensorSource, ReadsTheLastSampleAtOrBeforeTheFrame) {
  ImuSynthesisSettings settings = exactImuSettings();
  settings.rateHz = 10.0;
  settings.startTime = 1.0;
  auto trajectory = HeadTrajectory::fromKeyframes({{1.0, 0, 0, 0}, {2.0, 0, 0, 90}});
  ASSERT_TRUE(trajectory);
  ImuSensorSource source(std::make_unique<SynthesizedImuStream>(*trajectory, settings));
  // Before the first sample the first one is read; then the last one due.
  EXPECT_NEAR(rigFallbackTilt(source.sample(0.0).acceleration).roll, 0.0f, 0.01f);
  EXPECT_NEAR(rigFallbackTilt(source.sample(1.55).acceleration).roll, 45.0f, 0.01f);
  EXPECT_NEAR(rigFallbackTilt(source.sample(1.55).acceleration).roll, 45.0f, 0.01f);
}

}  // namespace
}  // namespace sim
