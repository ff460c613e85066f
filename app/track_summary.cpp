/*
 * Turns a replayed run and the samples behind it into figures. Still stretches are found in the
 * raw samples and then choose which frames the drift, compass and yaw departure figures look at,
 * so findStillStretches comes first. The error against a truth goes its own way through
 * turnedAngles and needs no stretches. Nothing is kept between calls, and the searches by pose
 * time rely on the run's frames being in time order.
 */
#include "app/track_summary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/math.h"
// vr/vr_camera.h needs the complete Object type before it.
#include "engine/object.h"
#include "vr/vr_camera.h"

namespace {

// The angle of a rotation, 0 to 180 degrees, robust near both ends.
double rotationAngle(const glm::dquat& q) {
  // A quaternion and its negative are the same rotation, so the sign of w is dropped and the angle
  // never exceeds 180: w = -0.7071 with a vector length of 0.7071 gives 90, not 270.
  const double vector = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  return 2.0 * std::atan2(vector, std::abs(q.w)) * 180.0 / engine::kPi;
}

glm::dquat toDouble(engine::Quat q) { return glm::normalize(glm::dquat(q.w, q.x, q.y, q.z)); }

// Needs a sorted list with at least one value; of four values it averages those at indices 1 and
// 2.
double median(const std::vector<double>& sorted) {
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

// Calls `f` with the frames whose pose time lies in the settled part of `stretch`, in order.
template <class F>
void forStillFrames(const TrackRun& run, const StillStretch& stretch, F&& f) {
  const double from = stretch.begin + kStillSettleSeconds;
  const auto first = std::lower_bound(
      run.frames.begin(), run.frames.end(), from,
      [](const TrackFrame& frame, double t) { return frame.poseTime < t; });
  // The end is inclusive. A stretch shorter than the settling time puts `from` past its end, so
  // the loop stops at once and `f` is not called.
  for (auto it = first; it != run.frames.end() && it->poseTime <= stretch.end; ++it) f(*it);
}

}  // namespace

std::vector<StillStretch> findStillStretches(std::span<const sim::ImuSample> samples,
                                             float belowDegPerSecond, double minSeconds) {
  std::vector<StillStretch> out;
  std::optional<StillStretch> current;
  // Length runs from first to last sample, so a lone sample has length 0 and is dropped unless
  // minSeconds is 0 or less.
  auto close = [&] {
    if (current && current->end - current->begin >= minSeconds) out.push_back(*current);
    current.reset();
  };
  // The gyroscope's sum over the samples within kSteadyHalfWindow of the current one.
  glm::dvec3 windowSum(0.0);
  std::size_t windowBegin = 0, windowEnd = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const sim::ImuSample& s = samples[i];
    // Both window edges only move forward because sample times increase, so a sample enters the
    // sum once and leaves at most once. The current sample is always inside, which keeps the
    // divisor below at 1 or more. Near the ends of the recording the window is simply shorter.
    for (; windowEnd < samples.size() && samples[windowEnd].time <= s.time + kSteadyHalfWindow;
         ++windowEnd)
      windowSum += glm::dvec3(samples[windowEnd].gyro);
    for (; samples[windowBegin].time < s.time - kSteadyHalfWindow; ++windowBegin)
      windowSum -= glm::dvec3(samples[windowBegin].gyro);
    const glm::dvec3 windowMean = windowSum / static_cast<double>(windowEnd - windowBegin);
    // Both tests must hold, and one failing sample ends the stretch. With a threshold of 3, a
    // reading 2.5 long against a mean of 1 in the same direction passes the first test but is 1.5
    // off the mean and fails the second.
    if (glm::length(s.gyro) < belowDegPerSecond &&
        glm::length(glm::dvec3(s.gyro) - windowMean) < kSteadyWithin) {
      if (!current) current = StillStretch{s.time, s.time};
      current->end = s.time;
    } else {
      close();
    }
  }
  // Closes a stretch that is still open at the last sample.
  close();
  return out;
}

std::optional<StretchDrift> yawDrift(const TrackRun& run, const StillStretch& stretch) {
  const auto first = std::lower_bound(
      run.frames.begin(), run.frames.end(), stretch.begin + kDriftSettleSeconds,
      [](const TrackFrame& frame, double t) { return frame.poseTime < t; });
  // Times from the first frame and the yaw followed from it, so that whole turns count and
  // large times lose no precision.
  struct Point {
    double t, yaw;
  };
  std::vector<Point> points;
  double yaw = 0.0;
  for (auto it = first; it != run.frames.end() && it->poseTime <= stretch.end - kDriftEndSeconds;
       ++it) {
    // A step from 359 to 1 adds 2, not -358. This holds as long as the yaw turns less than half a
    // turn between two frames.
    if (it != first) yaw += engine::deltaAngle(std::prev(it)->rotationY, it->rotationY);
    points.push_back({it->poseTime - first->poseTime, yaw});
  }
  // Also guards what follows: past this check `first` points at a real frame and the times differ,
  // so `spread` is above zero.
  if (points.empty() || points.back().t < kMinDriftSeconds) return std::nullopt;
  const double n = static_cast<double>(points.size());
  double meanT = 0.0, meanYaw = 0.0;
  for (const Point& p : points) {
    meanT += p.t / n;
    meanYaw += p.yaw / n;
  }
  double spread = 0.0, covariance = 0.0;
  for (const Point& p : points) {
    spread += (p.t - meanT) * (p.t - meanT);
    covariance += (p.t - meanT) * (p.yaw - meanYaw);
  }
  const double slope = covariance / spread;
  // The line's residuals, averaged over each whole second from the first frame.
  struct Block {
    double t = 0.0, residual = 0.0, frames = 0.0;
  };
  // The extra block holds the last, usually partial second: 2.5 s of points fill blocks 0, 1 and
  // 2.
  std::vector<Block> blocks(static_cast<std::size_t>(points.back().t) + 1);
  for (const Point& p : points) {
    Block& block = blocks[static_cast<std::size_t>(p.t)];
    block.t += p.t;
    block.residual += p.yaw - meanYaw - slope * (p.t - meanT);
    block.frames += 1.0;
  }
  // Seconds without a frame must go before the averaging below, which divides by the frame count.
  std::erase_if(blocks, [](const Block& block) { return block.frames == 0.0; });
  double squares = 0.0, blockMeanT = 0.0, blockSpread = 0.0;
  for (Block& block : blocks) {
    block.t /= block.frames;
    block.residual /= block.frames;
    squares += block.residual * block.residual;
    blockMeanT += block.t / static_cast<double>(blocks.size());
  }
  // The standard error is the root of the residual variance over this spread, times 60 for
  // minutes. Blocks at 0.5, 1.5 and 2.5 s have a spread of 2; with squares of 0.0002 and 3 - 2 = 1
  // degree of freedom that gives 0.01 deg/s, or 0.6 per minute.
  for (const Block& block : blocks) blockSpread += (block.t - blockMeanT) * (block.t - blockMeanT);
  StretchDrift drift;
  drift.stretch = stretch;
  drift.from = first->poseTime;
  drift.to = first->poseTime + points.back().t;
  drift.degreesPerMinute = slope * 60.0;
  // Two numbers fit the line, so the residuals of fewer than three seconds say nothing.
  if (blocks.size() >= 3 && blockSpread > 0.0)
    drift.standardError =
        std::sqrt(squares / static_cast<double>(blocks.size() - 2) / blockSpread) * 60.0;
  return drift;
}

BiasHistory biasHistory(const TrackRun& run) {
  BiasHistory history;
  const TrackFrame* firstFull = nullptr;
  const TrackFrame* firstAny = nullptr;
  // The first frame's count is the baseline, so only a later change of the counter marks a new
  // estimate.
  std::int32_t recalculations = run.frames.front().numRecalculatesGyroBias;
  for (const TrackFrame& frame : run.frames) {
    if (frame.numRecalculatesGyroBias == recalculations) continue;
    recalculations = frame.numRecalculatesGyroBias;
    if (!firstAny) firstAny = &frame;
    if (frame.biasSamples >= VRCamera::kGyroBiasArrayLength) {
      firstFull = &frame;
      break;
    }
  }
  const TrackFrame& first = firstFull ? *firstFull : firstAny ? *firstAny : run.frames.front();
  const TrackFrame& last = run.frames.back();
  history.first = first.gyroBias;
  history.firstTime = first.time;
  history.ringFilled = firstFull != nullptr;
  history.recomputed = firstAny != nullptr;
  history.ringSamples = last.biasSamples;
  history.last = last.gyroBias;
  history.lastTime = last.time;
  return history;
}

std::vector<TurnedAngles> turnedAngles(const TrackRun& run, const TruthTrack& truth,
                                       double offset) {
  std::vector<TurnedAngles> out;
  std::optional<glm::dquat> headReference;
  glm::dquat truthReference(1.0, 0.0, 0.0, 0.0);
  for (const TrackFrame& frame : run.frames) {
    // With an offset of 2, a pose at 12 s is compared with the truth at 10 s. Frames without a
    // truth there are left out, not counted as errors.
    const std::optional<glm::dquat> t = truth.at(frame.poseTime - offset);
    if (!t) continue;
    const glm::dquat head = toDouble(frame.rotation);
    // Both references come from the same frame, so the first entry is 0 for head and truth alike.
    if (!headReference) {
      headReference = head;
      truthReference = *t;
    }
    out.push_back({frame.poseTime, rotationAngle(glm::conjugate(*headReference) * head),
                   rotationAngle(glm::conjugate(truthReference) * *t)});
  }
  return out;
}

std::optional<TruthError> truthError(const TrackRun& run, const TruthTrack& truth, double offset) {
  std::vector<double> errors;
  for (const TurnedAngles& angles : turnedAngles(run, truth, offset))
    errors.push_back(std::abs(angles.head - angles.truth));
  if (errors.empty()) return std::nullopt;
  std::sort(errors.begin(), errors.end());
  TruthError out;
  out.frames = errors.size();
  out.median = median(errors);
  // Of 50 errors, 47.5 rounds up to rank 48, which is index 47.
  const std::size_t rank =
      static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(errors.size())));
  out.percentile95 = errors[std::max<std::size_t>(rank, 1) - 1];
  return out;
}

std::vector<CompassDisagreement> compassDisagreements(const TrackRun& run,
                                                      std::span<const StillStretch> stretches) {
  std::vector<CompassDisagreement> out;
  for (const StillStretch& stretch : stretches) {
    std::optional<CompassDisagreement> current;
    auto close = [&] {
      if (current && current->end - current->begin >= kCompassMinSeconds) out.push_back(*current);
      current.reset();
    };
    forStillFrames(run, stretch, [&](const TrackFrame& frame) {
      // Taken across the wrap: yaws of 170 and -170 are 20 apart, which is no disagreement.
      const float apart = std::abs(engine::deltaAngle(frame.libraryYaw, frame.compassYaw));
      if (apart > kCompassDisagreement) {
        if (!current) current = CompassDisagreement{frame.poseTime, frame.poseTime, apart};
        current->end = frame.poseTime;
        current->largest = std::max(current->largest, apart);
      } else {
        close();
      }
    });
    // Closing after each stretch keeps one disagreement from running on into the next.
    close();
  }
  return out;
}

// Gives 0 when no stretch has a settled frame.
float largestYawDeparture(const TrackRun& run, std::span<const StillStretch> stretches) {
  float largest = 0.0f;
  for (const StillStretch& stretch : stretches)
    forStillFrames(run, stretch, [&](const TrackFrame& frame) {
      largest = std::max(largest, std::abs(engine::deltaAngle(frame.libraryYaw, frame.rotationY)));
    });
  return largest;
}
