#pragma once
// The one-line progress display of `zarvex run` on a terminal: the scene, the game time, the
// frames and how much of the scenario has run, rewritten in place a few times a second. Silent
// when the stream is not a terminal, so logs and CI output stay clean.

#include <chrono>
#include <cstdio>
#include <string>

namespace run {

class ProgressLine {
 public:
  // Shows on `stream` only when it is a terminal (or when `force` is set, for tests).
  explicit ProgressLine(std::FILE* stream, bool force = false);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }
  // Rewrites the line at most ten times per second of wall time; `fraction` in 0 .. 1.
  void update(const std::string& scene, double gameSeconds, long long frames, double fraction);
  // Clears the line, so what is printed next starts on a clean line.
  void clear();

  // The text of the line, for tests.
  static std::string format(const std::string& scene, double gameSeconds, long long frames,
                            double fraction);

 private:
  std::FILE* stream_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace run
