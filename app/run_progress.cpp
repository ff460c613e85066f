/*
 * Keeps one status line on a terminal by overwriting it, flushing after each write since no
 * newline is sent. Whether to draw is decided once, in the constructor. After clear(), which the
 * destructor also calls, the next update() draws without waiting out the interval.
 */
#include "app/run_progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace run {

ProgressLine::ProgressLine(std::FILE* stream, bool force)
    : stream_(stream), enabled_(force || ::isatty(::fileno(stream)) == 1) {}

ProgressLine::~ProgressLine() { clear(); }

std::string ProgressLine::format(const std::string& scene, double gameSeconds, long long frames,
                                 double fraction) {
  char text[160];
  // Rounding down keeps 0.999 at 99%, so 100% appears only at the end.
  std::snprintf(text, sizeof text, "%s  %.1f s  %lld frames  %d%%", scene.c_str(), gameSeconds,
                frames, static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0)));
  return text;
}

void ProgressLine::update(const std::string& scene, double gameSeconds, long long frames,
                          double fraction) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  // Carriage return and "erase to the end of the line": the line is rewritten in place.
  std::fprintf(stream_, "\r%s\x1b[K", format(scene, gameSeconds, frames, fraction).c_str());
  std::fflush(stream_);
}

void ProgressLine::clear() {
  if (!enabled_ || !shown_) return;
  std::fprintf(stream_, "\r\x1b[K");
  std::fflush(stream_);
  shown_ = false;
}

}  // namespace run
