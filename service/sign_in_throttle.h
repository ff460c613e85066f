#pragma once
// Slows password guessing down, for each account (its e-mail, whether or not it exists) and for
// each peer address on its own: after a few failures, the next attempt is taken only after a
// delay that doubles with each failure; after more, every attempt is refused for a lockout
// window from the last failure. Attempts that come too early are refused unchecked and change
// nothing, so waiting is the only way on. Times are the service's clock, in seconds. Any thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace service {

struct ThrottleSettings {
  int freeFailures = 5;                  // failures before the first delay
  std::int64_t firstDelaySeconds = 1;    // doubled with each failure after those
  std::int64_t maxDelaySeconds = 64;
  int lockoutFailures = 20;              // from this many on, each failure locks out
  std::int64_t lockoutSeconds = 15 * 60;
  std::int64_t forgetSeconds = 24 * 60 * 60;  // a record this old starts afresh
  std::size_t maxRecords = 100'000;      // per kind; quiet ones are dropped to make room
};

class SignInThrottle {
 public:
  explicit SignInThrottle(ThrottleSettings settings = {}) : settings_(settings) {}

  // The earliest time an attempt for `account` from `peer` is checked (at most `now`: now).
  std::int64_t nextAttemptAt(std::string_view account, std::string_view peer,
                             std::int64_t now) const;
  // A checked attempt with a wrong password (or no such account).
  void failed(std::string_view account, std::string_view peer, std::int64_t now);
  // A checked attempt that succeeded: the account starts afresh; the peer does not, so that
  // signing in to an account of one's own does not clear a peer's guesses at others.
  void succeeded(std::string_view account);

  // The delay after `failures` consecutive failures (0: none).
  std::int64_t delayAfter(int failures) const;

 private:
  struct Record {
    int failures = 0;
    std::int64_t lastFailure = 0;
  };
  using Records = std::map<std::string, Record, std::less<>>;
  std::int64_t allowedAt(const Records& records, std::string_view key) const;
  void count(Records& records, std::string_view key, std::int64_t now);

  ThrottleSettings settings_;
  mutable std::mutex mutex_;
  Records accounts_;
  Records peers_;
};

}  // namespace service
