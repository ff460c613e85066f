#include "service/sign_in_throttle.h"

#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

TEST(SignInThrottle, DelaysDoubleAfterTheFreeFailuresThenLockOut) {
  service::SignInThrottle throttle;
  const struct {
    int failures;
    std::int64_t delay;
  } schedule[] = {{0, 0},  {5, 0},  {6, 1},   {7, 2},   {8, 4},   {11, 32},
                  {12, 64}, {19, 64}, {20, 900}, {100, 900}};
  for (const auto& step : schedule) {
    EXPECT_EQ(throttle.delayAfter(step.failures), step.delay) << step.failures << " failures";
  }
}

TEST(SignInThrottle, AGuesserWhoWaitsAsLittleAsAllowedNeedsTheWholeScheduleForAHundredGuesses) {
  service::SignInThrottle throttle;
  std::int64_t now = kStartTime;
  std::int64_t expected = 0;
  for (int guess = 1; guess <= 100; ++guess) {
    now = throttle.nextAttemptAt("ann@example.com", "127.0.0.1", now);
    throttle.failed("ann@example.com", "127.0.0.1", now);
    if (guess < 100) expected += throttle.delayAfter(guess);
  }
  EXPECT_EQ(now - kStartTime, expected);
  EXPECT_GE(now - kStartTime, 80 * 15 * 60);  // 80 guesses each after a lockout window
  std::printf("sign-in throttle: 100 wrong passwords for one account take %.1f h at the least\n",
              static_cast<double>(now - kStartTime) / 3600.0);

  // Another account from the same peer waits as long: the peer is throttled on its own.
  EXPECT_EQ(throttle.nextAttemptAt("bob@example.com", "127.0.0.1", now), now + 15 * 60);
  // The account is held back from any peer, and its case does not matter.
  EXPECT_EQ(throttle.nextAttemptAt("ANN@example.com", "10.0.0.9", now), now + 15 * 60);
  EXPECT_EQ(throttle.nextAttemptAt("bob@example.com", "10.0.0.9", now), now);
}

class SignInThrottleTest : public ServiceFixture {
 protected:
  std::string signIn(const std::string& password) {
    Json answer = envelope({.verb = "POST", .path = "/v3/users/signin/device",
                            .body = R"({"email":"ann@example.com","password":")" + password +
                                    R"(","deviceToken":")" + token_ + "\"}"});
    return succeeded(answer) ? "" : message(answer);
  }
  void makeAccount() {
    token_ = registerDevice().deviceToken;
    envelope({.verb = "POST", .path = "/v3/users/signup", .body = R"({"email":"ann@example.com"})"});
    const std::string code = service_->lastConfirmationCode().value_or("");
    Json confirmed = envelope({.verb = "POST", .path = "/v3/users/signup/confirm",
                               .body = R"({"email":"ann@example.com","code":")" + code + "\"}"});
    const std::string guid = confirmed["data"].value("userGuid", "");
    ASSERT_TRUE(succeeded(envelope({.verb = "POST", .path = "/v3/users/" + guid + "/setPassword",
                                    .body = R"({"password":"right-password"})"})));
  }
  std::string token_;
};

TEST_F(SignInThrottleTest, AHundredWrongPasswordsLockTheAccountOutAndTheRightOneWaitsItOut) {
  makeAccount();
  // A wrong password every 64 s (the longest delay, so each one is checked until the account
  // locks), from one peer; every answer is the one a wrong password gets.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(signIn("wrong-password"), "UserOrPasswordNotFound") << i;
    clock_ += 64;
  }
  EXPECT_EQ(signIn("right-password"), "UserOrPasswordNotFound") << "inside the lockout";
  clock_ += 15 * 60;
  EXPECT_EQ(signIn("right-password"), "");
  // Success starts the account afresh: a typo afterwards costs no wait.
  EXPECT_EQ(signIn("wrong-password"), "UserOrPasswordNotFound");
}

}  // namespace
}  // namespace service_test
