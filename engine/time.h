#pragma once
// Time as the components see it. The game clock and the frame time are scaled by the time
// scale; real time is not. Every value holds still for the whole frame, wherever it is read.

#include <chrono>
#include <cstdint>

namespace engine {

// Where frame durations come from: a wall clock for windows, a stepped clock for tests and
// recordings, which makes every run repeat exactly.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Unscaled seconds since the previous call (the first call returns the first frame's length).
  virtual double nextFrameSeconds() = 0;
};

class SteppedClock final : public FrameClock {
 public:
  explicit SteppedClock(double frameSeconds = 1.0 / 60.0) : frameSeconds_(frameSeconds) {}
  double nextFrameSeconds() override { return frameSeconds_; }
  void setFrameSeconds(double seconds) { frameSeconds_ = seconds; }
  double frameSeconds() const { return frameSeconds_; }

 private:
  double frameSeconds_;
};

class RealClock final : public FrameClock {
 public:
  RealClock();
  double nextFrameSeconds() override;

 private:
  std::chrono::steady_clock::time_point last_;
  bool first_ = true;
};

class Time {
 public:
  // Game clock: scaled seconds since start.
  double time() const { return time_; }
  // Scaled duration of the current frame.
  float deltaTime() const { return deltaTime_; }
  // Unscaled duration of the current frame.
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  // Unscaled seconds since start.
  double realtimeSinceStartup() const { return realTime_; }
  float timeScale() const { return timeScale_; }
  // A negative scale is refused (kept as it was); 0 pauses the game clock.
  void setTimeScale(float scale);
  // Frames begun so far; the first frame is frame 1.
  std::int64_t frameCount() const { return frameCount_; }

  // Called by the frame loop only, at the start of a frame.
  void beginFrame(double unscaledSeconds);

 private:
  double time_ = 0.0;
  double realTime_ = 0.0;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float timeScale_ = 1.0f;
  std::int64_t frameCount_ = 0;
};

}  // namespace engine
