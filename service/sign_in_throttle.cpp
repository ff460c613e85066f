/*
 * Keeps failure counts and last-failure times in two maps, one keyed by lower-cased e-mail and one
 * by peer, and derives from them when the next attempt may be checked. A caller asks
 * nextAttemptAt() first and reports a checked outcome through failed() or succeeded(). Those three
 * take the mutex; allowedAt() and count() rely on it being held already.
 */
#include "service/sign_in_throttle.h"

#include <algorithm>
#include <cctype>

namespace service {

namespace {

// E-mail addresses are matched without regard to case, as the accounts are.
std::string accountKey(std::string_view email) {
  std::string key(email);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

std::int64_t SignInThrottle::delayAfter(int failures) const {
  if (failures >= settings_.lockoutFailures) return settings_.lockoutSeconds;
  if (failures <= settings_.freeFailures) return 0;
  // With the default settings, failure 6 gives 1 s, failure 7 gives 2 s and failure 12 gives 64 s;
  // 13 to 19 stay at 64 s, and 20 returns the 900 s lockout above.
  std::int64_t delay = settings_.firstDelaySeconds;
  for (int i = settings_.freeFailures + 1; i < failures && delay < settings_.maxDelaySeconds; ++i) {
    delay *= 2;
  }
  return std::min(delay, settings_.maxDelaySeconds);
}

std::int64_t SignInThrottle::allowedAt(const Records& records, std::string_view key) const {
  auto it = records.find(key);
  if (it == records.end()) return 0;
  return it->second.lastFailure + delayAfter(it->second.failures);
}

std::int64_t SignInThrottle::nextAttemptAt(std::string_view account, std::string_view peer,
                                           std::int64_t now) const {
  std::lock_guard lock(mutex_);
  return std::max({now, allowedAt(accounts_, accountKey(account)), allowedAt(peers_, peer)});
}

void SignInThrottle::count(Records& records, std::string_view key, std::int64_t now) {
  auto it = records.find(key);
  if (it == records.end()) {
    if (records.size() >= settings_.maxRecords) {
      // Records whose delay has passed long ago hold nobody back; drop them to make room.
      std::erase_if(records, [&](const auto& entry) {
        return now - entry.second.lastFailure > settings_.lockoutSeconds;
      });
      if (records.size() >= settings_.maxRecords) return;
    }
    it = records.emplace(std::string(key), Record{}).first;
  }
  // The reset comes before the increment, so a failure after a long quiet spell counts as the
  // first one.
  if (now - it->second.lastFailure > settings_.forgetSeconds) it->second.failures = 0;
  ++it->second.failures;
  it->second.lastFailure = now;
}

void SignInThrottle::failed(std::string_view account, std::string_view peer, std::int64_t now) {
  std::lock_guard lock(mutex_);
  count(accounts_, accountKey(account), now);
  count(peers_, peer, now);
}

void SignInThrottle::succeeded(std::string_view account) {
  std::lock_guard lock(mutex_);
  auto it = accounts_.find(accountKey(account));
  if (it != accounts_.end()) accounts_.erase(it);
}

}  // namespace service
