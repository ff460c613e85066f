// The C API's head tracker against the rig on the simulated phone: one synthesized recording
// (still stretches for the bias ring, turns, a tilt, a biased and noisy gyroscope) through both,
// frame by frame on the rig's 60 Hz clock, the recentrings at the same frames. The tracker is
// run twice, fed the IMU samples and fed the head matrices of a fusion of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"
#include "sim/orientation_filter.h"
#include "tests/support/vr_test_support.h"
#include "zarvex.h"

namespace {

struct TrackerCase {
  const char* what;
  bool antiDrift;
  bool compass;
  sim::SensorAxes axes;
};
void PrintTo(const TrackerCase& c, std::ostream* os) { *os << c.what; }

class SdkTrackerParity : public ::testing::TestWithParam<TrackerCase> {};

std::shared_ptr<sim::ImuRecording> recordingFor(const TrackerCase& c) {
  // Yaw, pitch, roll keyframes: still, a turn right, still, a tilted turn back, still.
  auto trajectory = sim::HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0},
                                                        {5.0, 0, 0, 0},
                                                        {7.0, 90, 0, 0},
                                                        {11.0, 90, 0, 0},
                                                        {13.0, 20, 15, 5},
                                                        {20.0, 20, 15, 5}});
  sim::ImuSynthesisSettings settings;
  settings.axes = c.axes;
  settings.forwardHeading = 40.0f;
  auto recording =
      std::make_shared<sim::ImuRecording>(sim::synthesizeRecording(*trajectory, settings, 20.0));
  // A magnet near the phone for a second while it holds still.
  for (sim::ImuSample& s : recording->samples)
    if (s.time >= 15.0 && s.time < 16.0) s.mag *= 1.4f;
  return recording;
}

// Compares one pose and keeps the largest difference seen in `worst`.
void expectSamePose(const zarvex_head_pose& pose, const engine::Quat& rig, const char* which,
                    double& worst) {
  const float want[4] = {rig.x, rig.y, rig.z, rig.w};
  for (int i = 0; i < 4; ++i) {
    ASSERT_NEAR(pose.rotation[i], want[i], 1e-6) << which << ", component " << i;
    worst = std::max(worst, std::abs(static_cast<double>(pose.rotation[i]) - want[i]));
  }
}

TEST_P(SdkTrackerParity, ApiGivesTheRigsHeadRotationsFrameByFrame) {
  const TrackerCase c = GetParam();
  const auto recording = recordingFor(c);
  // The library starts in the rig's first frame: the first sample comes after it.
  constexpr double kStart = 1.5 / 60.0;
  const double offset = kStart - recording->samples.front().time;
  vr_testing::Phone phone(vr_testing::phoneProfile(),
                          std::make_unique<sim::RecordedImuStream>(recording, kStart));
  // As the intro does before any rig exists: the sensor bridge is there when the rig first runs.
  ZarvexController::Init(phone.world());
  VRCamera& rig = phone.addRig([&](VRCamera& r) {
    r.useAntiDrift = c.antiDrift;
    r.useCompassForAntiDrift = c.compass;
  });

  zarvex_tracker_settings settings{};
  ASSERT_EQ(zarvex_tracker_settings_default(&settings), ZARVEX_OK);
  settings.anti_drift = c.antiDrift;
  settings.compass = c.compass;
  settings.axes = c.axes == sim::SensorAxes::ZUp ? ZARVEX_AXES_Z_UP : ZARVEX_AXES_PHONE_LANDSCAPE_LEFT;
  zarvex_tracker* fused = nullptr;
  zarvex_tracker* matrices = nullptr;
  ASSERT_EQ(zarvex_tracker_create(&settings, &fused), ZARVEX_OK);
  ASSERT_EQ(zarvex_tracker_create(&settings, &matrices), ZARVEX_OK);

  std::vector<zarvex_imu_sample> samples;
  for (const sim::ImuSample& s : recording->samples) {
    zarvex_imu_sample out{s.time + offset, {s.gyro.x, s.gyro.y, s.gyro.z},
                          {s.accel.x, s.accel.y, s.accel.z}, {s.mag.x, s.mag.y, s.mag.z}};
    samples.push_back(out);
  }
  ASSERT_EQ(zarvex_tracker_add_imu_samples(fused, samples.data(), static_cast<uint32_t>(samples.size())),
            ZARVEX_OK)
      << zarvex_last_error();
  // The phone's own fusion for the matrix-fed tracker: a head matrix at the time of the newest
  // sample of each frame; the first sample's waits before the first frame, as the sample does.
  sim::OrientationFilter fusion;
  std::size_t fusedUpTo = 0;
  const auto fuseUpTo = [&](double time) {
    const std::size_t before = fusedUpTo;
    for (; fusedUpTo < samples.size() && !(samples[fusedUpTo].time_s > time); ++fusedUpTo) {
      const zarvex_imu_sample& s = samples[fusedUpTo];
      const auto head = [&](const float (&v)[3]) {
        return sim::headFromSensor(c.axes, glm::dvec3(glm::vec3(v[0], v[1], v[2])));
      };
      fusion.update(s.time_s, head(s.gyro_deg_per_s), head(s.accel_g));
    }
    if (fusedUpTo == before) return;
    const zarvex_imu_sample& latest = samples[fusedUpTo - 1];
    zarvex_head_matrix_sample m{latest.time_s, {}, {}, {}};
    sim::rotationMatrixRowMajor(fusion.orientation(), m.matrix);
    std::copy(latest.accel_g, latest.accel_g + 3, m.accel_g);
    std::copy(latest.mag_ut, latest.mag_ut + 3, m.mag_ut);
    ASSERT_EQ(zarvex_tracker_add_head_matrices(matrices, &m, 1), ZARVEX_OK) << zarvex_last_error();
  };
  fuseUpTo(samples.front().time_s);

  engine::Quat rootBefore = rig.transform().localRotation();
  bool recentred = false;
  double worst = 0.0;
  const int frames = static_cast<int>(19.5 * 60.0);
  for (int frame = 1; frame <= frames; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    phone.world().runFrame();
    const double now = phone.world().time().realtimeSinceStartup();
    // The rig's own recentring, 0.1 s after it starts.
    if (rig.transform().localRotation() != rootBefore) {
      recentred = true;
      ASSERT_EQ(zarvex_tracker_recenter(fused), ZARVEX_OK);
      ASSERT_EQ(zarvex_tracker_recenter(matrices), ZARVEX_OK);
    }
    fuseUpTo(now);

    zarvex_head_pose byFusion{}, byMatrix{};
    ASSERT_EQ(zarvex_tracker_head_rotation(fused, now, &byFusion), ZARVEX_OK) << zarvex_last_error();
    ASSERT_EQ(zarvex_tracker_head_rotation(matrices, now, &byMatrix), ZARVEX_OK);
    const engine::Quat shown = rig.vrCameraLocal->rotation();
    // The rig's first frame lasts a frame and the tracker's first none, so the rig's compass
    // pulls once more, before the reference is taken; from its recentring on the offset is gone.
    if (c.compass && !recentred) continue;
    expectSamePose(byFusion, shown, "fed IMU samples", worst);
    expectSamePose(byMatrix, shown, "fed head matrices", worst);
    ASSERT_EQ(byFusion.yaw_drift_deg_per_s, rig.gyroBias);

    if (frame == 9 * 60) {
      rig.SensorCalibration();
      ASSERT_EQ(zarvex_tracker_recenter(fused), ZARVEX_OK);
      ASSERT_EQ(zarvex_tracker_recenter(matrices), ZARVEX_OK);
    }
    rootBefore = rig.transform().localRotation();
  }
  RecordProperty("largest_difference", ::testing::PrintToString(worst));
  // The run went through what it is meant to compare.
  if (c.antiDrift) {
    EXPECT_GT(rig.numRecalculatesGyroBias, 80);
    EXPECT_NE(rig.gyroBias, 0.0f) << "the ring learned a drift";
  }
  if (c.compass) {
    EXPECT_TRUE(rig.compassFieldLearned);
    EXPECT_GT(rig.compassDisturbedUntil, 15.0) << "the magnet was noticed";
  }
  EXPECT_GT(std::abs(vr_testing::headWorldYaw(rig)), 5.0f) << "the head turned";
  zarvex_tracker_destroy(fused);
  zarvex_tracker_destroy(matrices);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SdkTrackerParity,
    ::testing::Values(TrackerCase{"anti-drift on", true, false, sim::SensorAxes::PhoneLandscapeLeft},
                      TrackerCase{"anti-drift off", false, false, sim::SensorAxes::PhoneLandscapeLeft},
                      TrackerCase{"compass, field disturbed", true, true,
                                  sim::SensorAxes::PhoneLandscapeLeft},
                      TrackerCase{"a z-up sensor", true, false, sim::SensorAxes::ZUp}));

}  // namespace
