#include "app/track_summary.h"

#include <algorithm>
#include <cmath>

#include "engine/math.h"
// vr/vr_camera.h needs the complete Object type before it.
#include "engine/object.h"
#include "vr/vr_camera.h"

namespace {

constexpr double kMinDriftWindow = 0.5;

// The angle of a rotation, 0 to 180 degrees, robust near both ends.
double rotationAngle(const glm::dquat& q) {
  const double vector = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
  return 2.0 * std::atan2(vector, std::abs(q.w)) * 180.0 / engine::kPi;
}

glm::dquat toDouble(engine::Quat q) { return glm::normalize(glm::dquat(q.w, q.x, q.y, q.z)); }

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
  for (auto it = first; it != run.frames.end() && it->poseTime <= stretch.end; ++it) f(*it);
}

}  // namespace

std::vector<StillStretch> findStillStretches(std::span<const sim::ImuSample> samples,
                                             float belowDegPerSecond, double minSeconds) {
  std::vector<StillStretch> out;
  std::optional<StillStretch> current;
  auto close = [&] {
    if (current && current->end - current->begin >= minSeconds) out.push_back(*current);
    current.reset();
  };
  for (const sim::ImuSample& s : samples) {
    if (glm::length(s.gyro) < belowDegPerSecond) {
      if (!current) current = StillStretch{s.time, s.time};
      current->end = s.time;
    } else {
      close();
    }
  }
  close();
  return out;
}

std::optional<StretchDrift> yawDrift(const TrackRun& run, const StillStretch& stretch) {
  const TrackFrame* first = nullptr;
  const TrackFrame* previous = nullptr;
  double change = 0.0;
  forStillFrames(run, stretch, [&](const TrackFrame& frame) {
    if (previous) change += engine::deltaAngle(previous->rotationY, frame.rotationY);
    if (!first) first = &frame;
    previous = &frame;
  });
  if (!first || previous == first || previous->poseTime - first->poseTime < kMinDriftWindow)
    return std::nullopt;
  StretchDrift drift;
  drift.stretch = stretch;
  drift.from = first->poseTime;
  drift.to = previous->poseTime;
  drift.degreesPerMinute = change / (drift.to - drift.from) * 60.0;
  return drift;
}

BiasHistory biasHistory(const TrackRun& run) {
  BiasHistory history;
  const TrackFrame* firstFull = nullptr;
  const TrackFrame* firstAny = nullptr;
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
    const std::optional<glm::dquat> t = truth.at(frame.poseTime - offset);
    if (!t) continue;
    const glm::dquat head = toDouble(frame.rotation);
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
      const float apart = std::abs(engine::deltaAngle(frame.libraryYaw, frame.compassYaw));
      if (apart > kCompassDisagreement) {
        if (!current) current = CompassDisagreement{frame.poseTime, frame.poseTime, apart};
        current->end = frame.poseTime;
        current->largest = std::max(current->largest, apart);
      } else {
        close();
      }
    });
    close();
  }
  return out;
}

float largestYawDeparture(const TrackRun& run, std::span<const StillStretch> stretches) {
  float largest = 0.0f;
  for (const StillStretch& stretch : stretches)
    forStillFrames(run, stretch, [&](const TrackFrame& frame) {
      largest = std::max(largest, std::abs(engine::deltaAngle(frame.libraryYaw, frame.rotationY)));
    });
  return largest;
}
