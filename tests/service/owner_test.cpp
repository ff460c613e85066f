// The client secret ships in every app, so a signed request proves nothing about its sender:
// a stranger with the secret and an installation's GUID must get neither its device token nor
// the profile of the account signed in there.

#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

class OwnerTest : public ServiceFixture {
 protected:
  Json tokenAnswer(const std::string& installationGuid, const std::string& query = "") {
    return envelope({.path = "/v3/installations/" + installationGuid + "/deviceToken",
                     .query = query});
  }
  std::string reRegister(const std::string& query) {
    auto answer = send({.verb = "POST", .path = "/v3/installations", .query = query,
                        .body = deviceRecord()});
    EXPECT_EQ(answer.statusCode, 201);
    return answer.body;
  }
};

TEST_F(OwnerTest, TheDeviceTokenGoesOutOnceAfterRegistrationAndThenOnlyToItsHolder) {
  // registerDevice() fetches the token at once, as the client does.
  Device device = registerDevice();
  Device other = registerDevice();
  ASSERT_FALSE(device.deviceToken.empty());
  const struct {
    const char* who;
    std::string query;
    bool answered;
  } cases[] = {
      {"a stranger with the GUID alone", "", false},
      {"a stranger with another installation's token", "deviceToken=" + other.deviceToken, false},
      {"a stranger with a made-up token", "deviceToken=" + std::string(64, 'a'), false},
      {"the holder of the token", "deviceToken=" + device.deviceToken, true},
      {"the stranger again, after the holder", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    Json answer = tokenAnswer(device.installationGuid, c.query);
    if (c.answered) {
      EXPECT_EQ(answer["data"]["deviceToken"], device.deviceToken);
    } else {
      EXPECT_EQ(answer.dump(), R"({"status":"error","message":"DeviceTokenMismatch"})");
    }
  }
}

TEST_F(OwnerTest, AnUnfetchedTokenIsOnlyOfferedForAMinuteAndARegistrationWithTheTokenOffersItAgain) {
  auto registration = send({.verb = "POST", .path = "/v3/installations", .body = deviceRecord()});
  ASSERT_EQ(registration.statusCode, 201);
  auto guid = bindings::json::parse(registration.body).value()["data"].value("installationGuid",
                                                                               "");
  clock_ += 61;
  EXPECT_EQ(message(tokenAnswer(guid)), "DeviceTokenMismatch");

  // The client registering again with its token (it has one after its own fetch) gets the
  // fetch that follows.
  Device device = registerDevice();
  EXPECT_EQ(message(tokenAnswer(device.installationGuid)), "DeviceTokenMismatch");
  reRegister("deviceToken=" + device.deviceToken);
  EXPECT_EQ(tokenAnswer(device.installationGuid)["data"]["deviceToken"], device.deviceToken);
  // A registration naming a token it does not hold makes a new installation and opens nothing
  // for the old one.
  reRegister("deviceToken=" + std::string(64, 'b'));
  EXPECT_EQ(message(tokenAnswer(device.installationGuid)), "DeviceTokenMismatch");
}

TEST_F(OwnerTest, AProfileReachesOnlyTheInstallationSignedInAsThatUser) {
  Device device = registerDevice();
  Device stranger = registerDevice();
  const std::string email = "ann@example.com";
  Json signUp = envelope({.verb = "POST", .path = "/v3/users/signup",
                          .body = R"({"email":")" + email + R"(","firstname":"Ann"})"});
  const std::string accountGuid = signUp["data"].value("userGuid", "");
  const std::string code = service_->lastConfirmationCode().value_or("");
  ASSERT_TRUE(succeeded(envelope({.verb = "POST", .path = "/v3/users/signup/confirm",
                                  .body = R"({"email":")" + email + R"(","code":")" + code +
                                          "\"}"})));
  ASSERT_TRUE(succeeded(envelope({.verb = "POST",
                                  .path = "/v3/users/" + accountGuid + "/setPassword",
                                  .body = R"({"password":"secret123"})"})));
  Json signIn = envelope({.verb = "POST", .path = "/v3/users/signin/device",
                          .body = R"({"email":")" + email +
                                  R"(","password":"secret123","deviceToken":")" +
                                  device.deviceToken + "\"}"});
  ASSERT_TRUE(succeeded(signIn)) << signIn.dump();

  const struct {
    const char* who;
    std::string guid;
    const char* firstname;  // nullptr: refused
  } cases[] = {
      {"the installation signed in as the account", device.userGuid, "Ann"},
      {"anyone with the account's GUID", accountGuid, nullptr},
      {"another installation, its own user", stranger.userGuid, ""},
      {"anyone with an installation's GUID", device.installationGuid, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    Json info = envelope({.path = "/v3/users/" + c.guid});
    if (!c.firstname) {
      EXPECT_EQ(info.dump(), R"({"status":"error","message":"UserNotFound"})");
    } else if (*c.firstname) {
      EXPECT_EQ(info["data"]["profile"]["firstname"], c.firstname);
      EXPECT_EQ(info["data"]["profile"]["email"], email);
    } else {
      EXPECT_TRUE(info["data"]["profile"]["email"].is_null()) << info.dump();
    }
  }
}

}  // namespace
}  // namespace service_test
