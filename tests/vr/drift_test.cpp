// The rig against the simulated phone's sensor library, which integrates a gyroscope and so
// drifts: a still head with a biased gyroscope, and the real recording of the shared test data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "sim/head_trajectory.h"
#include "sim/imu_recording.h"
#include "sim/imu_synthesis.h"
#include "tests/support/vr_test_support.h"

namespace {

using vr_testing::Phone;

struct StillPhone {
  float yawRate;  // deg/s of the head's yaw over the last 30 s of the minute
  float rigBias;
  float libraryBias;
};

// A still head whose gyroscope reads `bias` deg/s about the vertical axis, for a minute,
// through the simulated library and the rig.
StillPhone stillPhone(float bias) {
  sim::ImuSynthesisSettings settings;  // with noise
  settings.gyroBias = {0.0f, bias, 0.0f};
  Phone phone(vr_testing::phoneProfile(),
              std::make_unique<sim::SynthesizedImuStream>(sim::HeadTrajectory::still(), settings));
  VRCamera& rig = phone.addRig();
  phone.runSeconds(30.0);
  const float before = vr_testing::headWorldYaw(rig);
  phone.runSeconds(30.0);
  return {engine::deltaAngle(before, vr_testing::headWorldYaw(rig)) / 30.0f, rig.gyroBias,
          phone.sensors().headTracker()->sceneYawBias()};
}

TEST(RigDrift, StillHeadWithBiasedGyroscopeSettlesWithinTwoHundredthsOfADegreePerSecond) {
  for (const float bias : {0.3f, -0.8f, 1.5f}) {
    const StillPhone still = stillPhone(bias);
    std::printf("still head, gyroscope bias %+.1f deg/s: yaw rate %+.4f deg/s, bias estimates "
                "rig %+.4f, library %+.4f deg/s\n",
                bias, still.yawRate, still.rigBias, still.libraryBias);
    EXPECT_LT(std::abs(still.yawRate), 0.02f) << "bias " << bias;
    // Together the two estimates take out the whole bias (scene yaw: a reading +b is -b).
    EXPECT_NEAR(still.rigBias + still.libraryBias, -bias, 0.02f) << "bias " << bias;
  }
}

// A head still for 20 s (the estimates settle on a 0.4 deg/s bias), turning steadily at
// `rate` for 10 s, then still again for 5 s.
TEST(RigDrift, SteadyTurnsAreNotTakenForDriftAndAStoppedTurnLandsWhereTheHeadDid) {
  for (const double rate : {5.0, 10.0, 20.0}) {
    SCOPED_TRACE(::testing::Message() << "turn at " << rate << " deg/s");
    sim::ImuSynthesisSettings settings;
    settings.gyroBias = {0.0f, 0.4f, 0.0f};
    const auto turn = sim::HeadTrajectory::fromKeyframes(
        {{0.0, 0, 0, 0}, {20.0, 0, 0, 0}, {30.0, rate * 10.0, 0, 0}, {35.0, rate * 10.0, 0, 0}});
    ASSERT_TRUE(turn);
    Phone phone(vr_testing::phoneProfile(),
                std::make_unique<sim::SynthesizedImuStream>(*turn, settings));
    VRCamera& rig = phone.addRig();
    const sim::HeadTracker& library = *phone.sensors().headTracker();
    phone.runSeconds(20.0);
    const float rigBefore = rig.gyroBias, libraryBefore = library.sceneYawBias();
    const float yawBefore = vr_testing::headWorldYaw(rig);
    float largestChange = 0.0f;
    for (int i = 0; i < 10 * 60; ++i) {
      phone.world().runFrame();
      const float change = rig.gyroBias + library.sceneYawBias() - rigBefore - libraryBefore;
      largestChange = std::max(largestChange, std::abs(change));
    }
    phone.runSeconds(5.0);
    const float turned = engine::deltaAngle(yawBefore, vr_testing::headWorldYaw(rig));
    std::printf("steady turn at %4.1f deg/s for 10 s: bias estimate moved by up to %.4f deg/s; "
                "turned %.2f of %.1f deg\n",
                rate, largestChange, turned, rate * 10.0);
    EXPECT_LT(largestChange, 0.05f);
    EXPECT_NEAR(turned, engine::deltaAngle(0.0f, static_cast<float>(rate * 10.0)), 0.5f);
  }
}

struct Stretch {
  double begin;
  double end;
};

// Where the recording is still: the gyroscope's magnitude under 1 deg/s for at least 5 s. Its
// noise stays below that; a sensor rocking to rest after it is put down, or knocked, does not.
std::vector<Stretch> stillStretches(const sim::ImuRecording& recording) {
  std::vector<Stretch> out;
  double start = -1.0;
  double last = 0.0;
  for (const sim::ImuSample& s : recording.samples) {
    const bool still = glm::length(s.gyro) < 1.0f;
    if (still && start < 0.0) start = s.time;
    if (!still && start >= 0.0) {
      if (last - start >= 5.0) out.push_back({start, last});
      start = -1.0;
    }
    last = s.time;
  }
  if (start >= 0.0 && last - start >= 5.0) out.push_back({start, last});
  return out;
}

struct YawTrace {
  std::vector<double> time;
  std::vector<float> rig;      // the head's yaw in the scene, degrees
  std::vector<float> library;  // the library's own yaw, degrees
};

YawTrace runRecording(const std::shared_ptr<const sim::ImuRecording>& recording, bool antiDrift) {
  Phone phone(vr_testing::phoneProfile(), std::make_unique<sim::RecordedImuStream>(recording));
  VRCamera& rig = phone.addRig([&](VRCamera& r) { r.useAntiDrift = antiDrift; });
  YawTrace trace;
  const int frames = static_cast<int>(recording->duration() * 60.0);
  for (int i = 0; i < frames; ++i) {
    phone.world().runFrame();
    trace.time.push_back(phone.world().time().realtimeSinceStartup());
    trace.rig.push_back(vr_testing::headWorldYaw(rig));
    trace.library.push_back(vr_testing::signedDegrees(
        engine::quatToEuler(phone.sensors().headTracker()->sceneOrientation()).y));
  }
  return trace;
}

// The yaw change over [begin, end] of a trace, unwrapped frame by frame.
float yawChange(const YawTrace& trace, const std::vector<float>& yaw, double begin, double end) {
  float change = 0.0f;
  for (std::size_t i = 1; i < trace.time.size(); ++i)
    if (trace.time[i - 1] >= begin && trace.time[i] <= end)
      change += engine::deltaAngle(yaw[i - 1], yaw[i]);
  return change;
}

// The least-squares slope of the yaw over [begin, end], unwrapped frame by frame, deg/min.
double yawSlope(const YawTrace& trace, const std::vector<float>& yaw, double begin, double end) {
  std::vector<std::pair<double, double>> points;
  double unwrapped = 0.0;
  for (std::size_t i = 0; i < trace.time.size(); ++i) {
    if (trace.time[i] < begin || trace.time[i] > end) continue;
    if (!points.empty()) unwrapped += engine::deltaAngle(yaw[i - 1], yaw[i]);
    points.emplace_back(trace.time[i] - begin, unwrapped);
  }
  double meanT = 0.0, meanYaw = 0.0;
  for (const auto& [t, y] : points) {
    meanT += t / static_cast<double>(points.size());
    meanYaw += y / static_cast<double>(points.size());
  }
  double spread = 0.0, covariance = 0.0;
  for (const auto& [t, y] : points) {
    spread += (t - meanT) * (t - meanT);
    covariance += (t - meanT) * (y - meanYaw);
  }
  return covariance / spread * 60.0;
}

TEST(RigDrift, RealRecordingStillStretches) {
  const auto path = vr_testing::sharedImuRecording();
  if (!path) GTEST_SKIP() << "The shared test data (ZARVEX_SHARED_DATA/imu) is absent; skipped.";
  auto read = sim::readImuRecording(*path);
  ASSERT_TRUE(read.has_value());
  auto recording = std::make_shared<const sim::ImuRecording>(std::move(*read));
  const std::vector<Stretch> stretches = stillStretches(*recording);
  ASSERT_GE(stretches.size(), 3u);

  const YawTrace on = runRecording(recording, true);
  const YawTrace off = runRecording(recording, false);
  for (const Stretch& s : stretches) {
    // Half a second in, the filter has settled after the motion before the stretch.
    const double begin = s.begin + 0.5;
    const float driftOn = yawChange(on, on.rig, begin, s.end);
    const float driftOff = yawChange(off, off.rig, begin, s.end);
    const float library = yawChange(off, off.library, begin, s.end);
    std::printf(
        "still %6.2f .. %6.2f s (%4.1f s): yaw drift anti-drift on %+.3f deg, off %+.3f "
        "deg (library %+.3f deg)\n",
        s.begin, s.end, s.end - s.begin, driftOn, driftOff, library);
    // Without anti-drift the rig adds up exactly the library's yaw steps.
    EXPECT_NEAR(driftOff, library, 0.05f);
    // The library holds a still phone's heading, and the bias the rig takes out is learned from
    // still moments, so a still head hardly turns.
    EXPECT_LT(std::abs(driftOn), 0.1f);
    // Nor does the rig add a drift of its own once the head has settled: what it learned
    // elsewhere (a slow movement, the wobble after a turn, the first frame of a turn) would show
    // here as the rate it takes out.
    const double settled = s.begin + 1.0, beforeTurn = s.end - 0.5;
    const double slopeOn = yawSlope(on, on.rig, settled, beforeTurn);
    const double slopeOff = yawSlope(off, off.rig, settled, beforeTurn);
    std::printf("  settled part: slope anti-drift on %+.3f deg/min, off %+.3f deg/min\n", slopeOn,
                slopeOff);
    EXPECT_LT(std::abs(slopeOn), 0.1);
    EXPECT_LT(std::abs(slopeOn - slopeOff), 0.1);
  }
}

}  // namespace
