/*
 * Reads the time from a replaceable process-wide function, falling back to the system clock while
 * that function is empty.
 */
#include "platform/utc_clock.h"

#include <utility>

UtcClock::Source& UtcClock::source() {
  static Source installed;
  return installed;
}

UtcClock::TimePoint UtcClock::now() {
  const Source& s = source();
  return s ? s() : std::chrono::system_clock::now();
}

void UtcClock::setSource(Source source) { UtcClock::source() = std::move(source); }

// The old source is saved before the new one replaces it, so nested overrides must end in reverse
// order.
UtcClock::Override::Override(Source source) : previous_(std::move(UtcClock::source())) {
  UtcClock::source() = std::move(source);
}

UtcClock::Override::~Override() { UtcClock::source() = std::move(previous_); }
