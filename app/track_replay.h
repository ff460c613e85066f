#pragma once
// The replay behind `zarvex track`: one run of IMU samples through exactly the path the headset
// runs. A simulated phone (a world on a stepped clock, the Java bridge with the phone's Android
// classes) whose maker's sensor library (sim/head_tracker.h) is fed the samples by their
// timestamps at the start of each frame, and the rig (VRCamera from its template) that reads the
// library's head matrix in the late phase: yaw integration, bias ring and, when asked, the
// compass pull.
//
// Times in a TrackFrame are on the recording's own clock (seconds). Angles are degrees; yaw is
// the scene's Euler y, growing as the head turns right, and `gyroBias` is in degrees per second
// of that yaw.
//
// A replay uses the process-wide rig state for its duration and resets it when it starts and
// when it ends, so replays run one after another, never at the same time. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/math.h"
#include "sim/head_axes.h"
#include "sim/imu_sample.h"

struct TrackSettings {
  bool antiDrift = true;  // VRCamera::useAntiDrift
  bool compass = false;   // VRCamera::useCompassForAntiDrift
  double fps = 60.0;      // frames per second of the stepped clock, above 0
};

// What the rig shows at the end of one frame.
struct TrackFrame {
  // The frame's time on the recording's clock.
  double time = 0.0;
  // The time of the newest sample the library had taken in this frame: the instant the pose
  // shows, at most one sample interval before `time`.
  double poseTime = 0.0;
  // The head pivot's local rotation and its Euler angles in [0, 360).
  engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  engine::Vec3 euler{0.0f};
  float rotationY = 0.0f;
  float gyroBias = 0.0f;
  std::int32_t numRecalculatesGyroBias = 0;
  // Bias samples the rig has put into its ring since the run began (not wrapped at 128).
  std::int32_t biasSamples = 0;
  // The library's own yaw, integrated from the gyroscope minus the library's bias estimate and
  // nothing of the rig's, in (-180, 180].
  float libraryYaw = 0.0f;
  // The library's gyroscope bias estimate about the world's vertical, in deg/s of the scene's
  // yaw (what it takes out before the rig sees the yaw).
  float libraryYawBias = 0.0f;
  // The yaw the compass pull aims at (compass heading minus the rig's compass reference), in
  // [-180, 180]; 0 while the compass is off.
  float compassYaw = 0.0f;
};

struct TrackRun {
  // Recording times of the run's first and last sample.
  double begin = 0.0;
  double end = 0.0;
  // One per frame from the first frame that has a sample to the frame that takes the last one.
  std::vector<TrackFrame> frames;
};

// Replays `samples` (in the sensor's `axes`; times increasing, without a gap the library should
// not integrate across, i.e. one segment of a recording) with a fresh rig. No samples, settings
// out of range, or a phone that cannot be set up (no temporary data folder, the library not
// started) give no run, with the reason logged.
std::optional<TrackRun> replayImuSegment(std::span<const sim::ImuSample> samples,
                                         sim::SensorAxes axes, const TrackSettings& settings);
