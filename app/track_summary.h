#pragma once
// The figures `zarvex track` prints about a replayed run: where the recording holds still and
// how far the rig's yaw drifts there, the bias estimate over time, the error against a truth, and
// where the compass and the gyroscope disagree. Times are on the recording's clock (seconds),
// angles degrees, the yaw that of app/track_replay.h.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "app/track_replay.h"
#include "app/track_truth.h"
#include "sim/imu_sample.h"

// A stretch of consecutive samples whose gyroscope magnitude stays below a threshold and whose
// every sample lies within kSteadyWithin (deg/s) of the gyroscope's mean over the half second
// around it. A still gyroscope's noise stays within that; a sensor rocking to rest after it is
// put down, or knocked, goes further while its magnitude is still below the threshold, and its
// yaw moves by hundredths of a degree that are motion, not drift.
inline constexpr double kSteadyWithin = 1.0;
inline constexpr double kSteadyHalfWindow = 0.25;
struct StillStretch {
  double begin = 0.0;  // first and last sample of the stretch
  double end = 0.0;
};

// The still stretches of `samples` at least `minSeconds` long (from first to last sample).
std::vector<StillStretch> findStillStretches(std::span<const sim::ImuSample> samples,
                                             float belowDegPerSecond, double minSeconds);

// After a motion the library's tilt filter needs a moment to settle, so the compass is judged
// from this long after a stretch's first sample.
inline constexpr double kStillSettleSeconds = 0.5;

// A stretch's yaw drift is the least-squares slope of `rotationY` over its steady part: from
// kDriftSettleSeconds after its first sample (a head still wobbles by a few deg/s after a turn,
// below the stillness threshold, and the rig only knows the head is still after a full second
// of it) to kDriftEndSeconds before its last (the next turn starts below the threshold too).
// The difference of the two end frames would carry the noise and the motion at both ends into
// the rate; the slope uses every frame. Its standard error comes from how far the yaw's means
// over whole seconds lie off the line (a gyroscope's noise makes neighbouring frames' yaws
// alike, so frames would overstate the evidence): a gyroscope's noise alone turns a still yaw by
// hundredths of a degree within seconds, which a short stretch cannot tell from a drift. A
// steady part shorter than kMinDriftSeconds gives none.
inline constexpr double kDriftSettleSeconds = 1.0;
inline constexpr double kDriftEndSeconds = 0.5;
inline constexpr double kMinDriftSeconds = 2.5;

struct StretchDrift {
  StillStretch stretch;
  // The pose times of the first and last frame of the steady part.
  double from = 0.0;
  double to = 0.0;
  // The slope of `rotationY` over [from, to] (followed frame by frame, so whole turns count),
  // and its standard error, per minute.
  double degreesPerMinute = 0.0;
  // Absent when fewer than three seconds hold frames (a replay of under one frame a second).
  std::optional<double> standardError;
};

// The drift over one stretch, from the frames whose pose time lies in
// [begin + kDriftSettleSeconds, end - kDriftEndSeconds]; none when they span less than
// kMinDriftSeconds.
std::optional<StretchDrift> yawDrift(const TrackRun& run, const StillStretch& stretch);

struct BiasHistory {
  // The first estimate the rig computed over a full ring (128 samples taken); when the ring
  // never filled, its first estimate of all; when it never recomputed one (anti-drift off), the
  // first frame's value. With the time of its frame.
  float first = 0.0f;
  double firstTime = 0.0;
  bool ringFilled = false;
  bool recomputed = false;
  int ringSamples = 0;  // bias samples taken in the whole run
  float last = 0.0f;
  double lastTime = 0.0;
};

// Requires a run with at least one frame.
BiasHistory biasHistory(const TrackRun& run);

struct TruthError {
  double median = 0.0;
  double percentile95 = 0.0;  // nearest rank
  std::size_t frames = 0;     // frames compared
};

// The angles the head and the truth have turned since the reference frame (see truthError), one
// per frame that has a truth, in order.
struct TurnedAngles {
  double time = 0.0;  // the frame's pose time
  double head = 0.0;  // degrees, 0 .. 180
  double truth = 0.0;
};
std::vector<TurnedAngles> turnedAngles(const TrackRun& run, const TruthTrack& truth,
                                       double offset);

// For each frame whose pose time t has a truth at t - offset (the truth shifted later by
// `offset`): the difference between the angle the head has turned since the reference frame
// and the angle the truth has turned since the same instant, in absolute value. The reference
// is the first frame with a truth, which is the truth's first sample when both start together.
// Angles of relative rotations do not depend on either body frame. None without such a frame.
std::optional<TruthError> truthError(const TrackRun& run, const TruthTrack& truth, double offset);

// A time span in which the compass heading the rig pulls towards (TrackFrame::compassYaw) and
// the library's gyroscope yaw disagree by more than kCompassDisagreement while the head holds
// still. Only still stretches are judged: in a fast turn a compass is thrown off by the
// acceleration, and near a steep pitch the yaw itself is ill-defined, so disagreement there says
// nothing about the magnetic field.
struct CompassDisagreement {
  double begin = 0.0;
  double end = 0.0;
  float largest = 0.0f;  // the largest disagreement in it, degrees
};

inline constexpr float kCompassDisagreement = 30.0f;
// Shorter disagreements are the compass's usual upsets, not a disturbed field.
inline constexpr double kCompassMinSeconds = 0.5;

// Judged on the frames whose pose time lies in [begin + kStillSettleSeconds, end] of a stretch
// (the rig's compass reference, taken 0.1 s after it starts, is in place by then).
std::vector<CompassDisagreement> compassDisagreements(const TrackRun& run,
                                                      std::span<const StillStretch> stretches);

// The largest angle by which the rig's yaw sat off the library's gyroscope yaw in those frames.
float largestYawDeparture(const TrackRun& run, std::span<const StillStretch> stretches);
