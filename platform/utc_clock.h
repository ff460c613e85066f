#pragma once
// The UTC wall clock the service client signs with and stamps its events with. Process-wide,
// like the client itself; tests and tools may put another source in its place (a clock ten
// minutes off must be answered "RequestExpired" by the service). now() may be called from any
// thread (the event upload worker signs with it), so a source must be too; it is installed on
// the main thread.

#include <chrono>
#include <functional>

class UtcClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  using Source = std::function<TimePoint()>;

  // The current UTC time from the installed source, or from the system clock when none is.
  static TimePoint now();
  // An empty source restores the system clock.
  static void setSource(Source source);

  // Installs a source for its own lifetime and restores the previous one afterwards.
  class Override {
   public:
    explicit Override(Source source);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

   private:
    Source previous_;
  };

 private:
  static Source& source();
};
