#include "platform/utc_clock.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {

// The event upload worker signs on its own thread while the main thread may install a source.
std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

UtcClock::Source& UtcClock::source() {
  static Source installed;
  return installed;
}

UtcClock::TimePoint UtcClock::now() {
  Source s;
  {
    std::lock_guard lock(sourceMutex());
    s = source();
  }
  return s ? s() : std::chrono::system_clock::now();
}

void UtcClock::setSource(Source source) {
  std::lock_guard lock(sourceMutex());
  UtcClock::source() = std::move(source);
}

UtcClock::Override::Override(Source source) {
  std::lock_guard lock(sourceMutex());
  previous_ = std::move(UtcClock::source());
  UtcClock::source() = std::move(source);
}

UtcClock::Override::~Override() {
  std::lock_guard lock(sourceMutex());
  UtcClock::source() = std::move(previous_);
}
