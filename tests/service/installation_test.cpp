/*
 * Tests registering an installation, fetching its device token and updating its record over HTTP.
 * Registration answers with a Location, and the path it names yields the token and GUIDs that
 * later requests carry. The service's installation count tells a new registration from a repeated
 * one, and shows that refused bodies leave nothing behind.
 */
#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

using InstallationTest = ServiceFixture;

// An empty string passes too, so the caller checks the length separately.
bool isLowerHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_P(InstallationTest, RegistrationAnswers201WithALocationUnderV3) {
  auto response = send({.verb = "POST", .path = "/v3/installations", .body = deviceRecord()});
  EXPECT_EQ(response.statusCode, 201);
  // A missing header becomes an empty string, so the checks below fail with a message and no empty
  // optional is read.
  std::string location = response.header("Location").value_or("");
  EXPECT_TRUE(location.starts_with(address_.url + "/v3/installations/")) << location;
  EXPECT_TRUE(location.ends_with("/deviceToken")) << location;
  EXPECT_EQ(service_->installations(), 1u);
}

TEST_P(InstallationTest, DeviceTokenAnswerCarriesTheFourIdentifiers) {
  Device device = registerDevice();
  EXPECT_EQ(device.deviceToken.size(), 64u);
  EXPECT_TRUE(isLowerHex(device.deviceToken));
  for (const std::string& guid : {device.installationGuid, device.userGuid,
                                  device.applicationGuid}) {
    // A GUID in text form has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(guid.size(), 36u) << guid;
  }
  EXPECT_NE(device.userGuid, device.installationGuid);

  // A second device of the same application shares its GUID and nothing else.
  Device other = registerDevice();
  EXPECT_EQ(other.applicationGuid, device.applicationGuid);
  EXPECT_NE(other.deviceToken, device.deviceToken);
  EXPECT_EQ(service_->installations(), 2u);

  // The installation's own user has an empty profile.
  Json user = envelope({.path = "/v3/users/" + device.userGuid});
  EXPECT_EQ(user["data"]["percentFillProfile"], 0);
  EXPECT_TRUE(user["data"]["profile"]["firstname"].is_null());
}

TEST_P(InstallationTest, RegisteringAgainWithItsTokenKeepsTheInstallation) {
  Device device = registerDevice();
  auto again = send({.verb = "POST",
                     .path = "/v3/installations",
                     .query = "deviceToken=" + device.deviceToken,
                     .body = deviceRecord()});
  EXPECT_EQ(again.statusCode, 201);
  // The Location carries the first GUID, so the token in the query led back to the existing
  // installation. The count of 1 below confirms that no second one was made.
  EXPECT_EQ(again.header("location").value_or(""),
            address_.url + "/v3/installations/" + device.installationGuid + "/deviceToken");
  EXPECT_EQ(service_->installations(), 1u);
}

TEST_P(InstallationTest, UpdateNeedsTheInstallationsOwnToken) {
  Device device = registerDevice();
  // Supplies a token that is real but belongs elsewhere, so the mismatch case differs from the one
  // with no token: each has its own error message.
  Device other = registerDevice();
  struct Case {
    const char* name;
    std::string guid;
    std::string token;
    const char* expected;
  } cases[] = {
      {"its own token", device.installationGuid, device.deviceToken, ""},
      {"another device's token", device.installationGuid, other.deviceToken,
       "DeviceTokenMismatch"},
      {"no token", device.installationGuid, "", "InvalidDeviceToken"},
      {"an unknown installation", "00000000-0000-4000-8000-000000000000", device.deviceToken,
       "DeviceNotFound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = envelope({.verb = "PUT",
                            .path = "/v3/installations/" + c.guid,
                            .query = "deviceToken=" + c.token,
                            .body = deviceRecord()});
    // A case whose expected text ends at its first character stands for success; the others name
    // the error message.
    if (*c.expected == '\0') {
      EXPECT_TRUE(succeeded(answer)) << answer.dump();
    } else {
      EXPECT_EQ(message(answer), c.expected);
    }
  }
}

TEST_P(InstallationTest, RegistrationWithoutADeviceObjectIsRefused) {
  // The last body is valid JSON and has a device member, but that member is a string and not an
  // object, so parsing alone is not a sufficient check.
  for (const char* body : {"", "not json", "[]", R"({"device":"android"})"}) {
    SCOPED_TRACE(body);
    auto response = send({.verb = "POST", .path = "/v3/installations", .body = body});
    EXPECT_EQ(response.statusCode, 400);
    EXPECT_EQ(response.body, R"({"status":"error","message":"InvalidJsonData"})");
    EXPECT_FALSE(response.header("location"));
  }
  // Four refused bodies in a row must leave no installation behind.
  EXPECT_EQ(service_->installations(), 0u);
}

ZARVEX_ON_EVERY_STORE(InstallationTest);

}  // namespace
}  // namespace service_test
