/*
 * Holds a head motion that can change while it plays and turns it into inertial samples.
 * ScriptedHead rebuilds its trajectory after each change of keyframes; ScriptedHeadStream makes a
 * sample from it at the first peek and keeps that until pop, so a turn affects only samples not
 * yet peeked.
 */
#include "app/run_head.h"

namespace run {

ScriptedHead::ScriptedHead(std::vector<sim::HeadPose> keyframes) {
  if (keyframes.empty()) keyframes.push_back(sim::HeadPose{});
  keyframes_.assign(keyframes.begin(), keyframes.end());
  rebuild();
}

void ScriptedHead::rebuild() {
  auto t = sim::HeadTrajectory::fromKeyframes({keyframes_.begin(), keyframes_.end()});
  trajectory_ = t ? *t : sim::HeadTrajectory::still();
}

// Replaces the future from `time` on, starting at the current pose so the head does not jump.
// Keyframe times are offsets: 1.5 at time 12 becomes 13.5.
void ScriptedHead::followFrom(double time, const std::vector<sim::HeadPose>& keyframes) {
  sim::HeadPose now = poseAt(time);
  now.time = time;
  while (!keyframes_.empty() && keyframes_.back().time >= time) keyframes_.pop_back();
  keyframes_.push_back(now);
  for (sim::HeadPose k : keyframes) {
    k.time += time;
    if (k.time > keyframes_.back().time) keyframes_.push_back(k);
  }
  // The samples read lag the present by a frame at most: a few seconds of past is plenty.
  while (keyframes_.size() > 2 && keyframes_[1].time < time - 5.0) keyframes_.pop_front();
  rebuild();
}

// Needs easeSeconds above 0, as followFrom drops a keyframe no later than now.
void ScriptedHead::turnTo(double time, double yaw, double pitch, double easeSeconds) {
  followFrom(time, {{easeSeconds, yaw, pitch, 0.0}});
}

ScriptedHeadStream::ScriptedHeadStream(std::shared_ptr<const ScriptedHead> head,
                                       sim::ImuSynthesisSettings settings)
    : head_(std::move(head)), settings_(settings) {}

const sim::ImuSample* ScriptedHeadStream::peek() {
  if (!current_) {
    sim::ImuSynthesisSettings one = settings_;
    one.startTime = settings_.startTime + static_cast<double>(next_) / settings_.rateHz;
    // A seed per sample keeps the noise white and the same for every reader of the motion.
    one.seed = settings_.seed * 1'000'003u + static_cast<std::uint64_t>(next_);
    sim::SynthesizedImuStream stream(head_->trajectory(), one);
    current_ = *stream.peek();
  }
  return &*current_;
}

void ScriptedHeadStream::pop() {
  current_.reset();
  ++next_;
}

std::unique_ptr<sim::ImuStream> ScriptedHeadStream::clone() const {
  // The cached sample is not copied; the clone makes its own from the same index.
  auto copy = std::make_unique<ScriptedHeadStream>(head_, settings_);
  copy->next_ = next_;
  return copy;
}

}  // namespace run
