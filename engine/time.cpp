/*
 * Measures frame lengths on the steady clock and advances the game and real clocks once a frame.
 */
#include "engine/time.h"

#include <string>

#include "engine/log.h"

namespace engine {

RealClock::RealClock() : last_(std::chrono::steady_clock::now()) {}

double RealClock::nextFrameSeconds() {
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  if (first_) {
    first_ = false;
    // The first frame has no predecessor; give it a nominal length instead of zero.
    return 1.0 / 60.0;
  }
  return seconds;
}

void Time::setTimeScale(float scale) {
  // Written as a negated test so that NaN is refused as well as negative numbers.
  if (!(scale >= 0.0f)) {
    log::error("Time scale must be zero or more, got " + std::to_string(scale));
    return;
  }
  timeScale_ = scale;
}

void Time::beginFrame(double unscaledSeconds) {
  if (!(unscaledSeconds >= 0.0)) unscaledSeconds = 0.0;
  ++frameCount_;
  unscaledDeltaTime_ = static_cast<float>(unscaledSeconds);
  deltaTime_ = static_cast<float>(unscaledSeconds * timeScale_);
  realTime_ += unscaledSeconds;
  // With a scale of 0.5, a frame of 0.02 seconds adds 0.01 here and 0.02 to realTime_.
  time_ += unscaledSeconds * timeScale_;
}

}  // namespace engine
