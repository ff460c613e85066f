// The service settings file and the secret from the environment.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/guid.h"
#include "platform/service_settings.h"
#include "tests/support/client_fixture.h"

namespace platform_test {
namespace {

// The CA path is relative and the time limit is a fraction of seconds, so that both conversions
// are covered.
constexpr const char* kSettings = R"(
[service]
base_url = "https://127.0.0.1:8443"
client_id = "zarvex-vr"
client_secret = "from-the-file"
ca_file = "certs/ca.pem"
request_time_limit = 2.5
)";

TEST(ServiceSettings, AreReadFromTheServiceTable) {
  // The second argument is the folder against which relative paths are resolved, and the third is
  // the secret from the environment, here absent. "certs/ca.pem" becomes
  // "/etc/zarvex/certs/ca.pem", and 2.5 seconds become 2500 milliseconds.
  auto result = parseServiceSettings(kSettings, "/etc/zarvex", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error;
  const ServiceSettings& s = *result.settings;
  EXPECT_EQ(s.baseUrl, "https://127.0.0.1:8443");
  EXPECT_EQ(s.clientId, "zarvex-vr");
  EXPECT_EQ(s.clientSecret, "from-the-file");
  EXPECT_EQ(s.caFile, "/etc/zarvex/certs/ca.pem");
  EXPECT_EQ(s.requestTimeLimit, std::chrono::milliseconds(2500));
  EXPECT_EQ(s.httpSettings().timeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(s.httpSettings().caFile, "/etc/zarvex/certs/ca.pem");
}

TEST(ServiceSettings, TheEnvironmentsSecretWinsAndTheTimeLimitDefaultsToThirtySeconds) {
  // Only the two required keys are in the file. Without a ca_file the path stays empty and is not
  // turned into the folder itself.
  auto result = parseServiceSettings(
      "[service]\nbase_url = \"https://svc.example\"\nclient_id = \"c\"\n", "/", "from-env");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.settings->clientSecret, "from-env");
  EXPECT_EQ(result.settings->requestTimeLimit, std::chrono::milliseconds(30000));
  EXPECT_TRUE(result.settings->caFile.empty());
  // This file has a secret of its own, and the one from the environment still replaces it.
  auto both = parseServiceSettings(kSettings, "/", "from-env");
  ASSERT_TRUE(both.ok());
  EXPECT_EQ(both.settings->clientSecret, "from-env");
}

// mentions is the part of the error that points the reader to the cause: a key, the table, the
// environment variable or the file name.
struct BadCase {
  const char* name;
  const char* text;
  const char* mentions;
};

class BadSettings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSettings, AreRefusedSayingWhatIsWrongAndNeverShowingTheSecret) {
  // No secret comes from the environment, which would otherwise make up for a missing one. The
  // last argument is the name that the errors use for the file.
  auto result = parseServiceSettings(GetParam().text, "/", std::nullopt, "zarvex.toml");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error.find(GetParam().mentions), std::string::npos) << result.error;
  // The secret of the cases that carry one as text. It must stay out of the message whatever else
  // in the file is wrong.
  EXPECT_EQ(result.error.find("hush-hush"), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSettings,
    ::testing::Values(
        BadCase{"NoSecret", "[service]\nbase_url = \"https://a.example\"\nclient_id = \"c\"\n",
                "ZARVEX_CLIENT_SECRET"},
        BadCase{"NotHttps",
                "[service]\nbase_url = \"http://a.example\"\nclient_id = \"c\"\nclient_secret = "
                "\"hush-hush\"\n",
                "base_url"},
        BadCase{"TrailingSlash",
                "[service]\nbase_url = \"https://a.example/\"\nclient_id = \"c\"\nclient_secret = "
                "\"hush-hush\"\n",
                "base_url"},
        BadCase{"NoClientId",
                "[service]\nbase_url = \"https://a.example\"\nclient_secret = \"hush-hush\"\n",
                "client_id"},
        BadCase{
            "SecretNotText",
            "[service]\nbase_url = \"https://a.example\"\nclient_id = \"c\"\nclient_secret = 42\n",
            "client_secret"},
        BadCase{"BadTimeLimit",
                "[service]\nbase_url = \"https://a.example\"\nclient_id = \"c\"\nclient_secret = "
                "\"hush-hush\"\nrequest_time_limit = 0\n",
                "request_time_limit"},
        BadCase{"BrokenToml", "[service]\nclient_secret = \"hush-hush\nbase_url = 1\n",
                "zarvex.toml"},
        BadCase{"NoTable", "base_url = \"https://a.example\"\n", "[service]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceSettings, AreLoadedFromAFileWithTheCaNextToIt) {
  TempFolder folder;
  const auto file = folder.path() / "zarvex.toml";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // when it is loaded.
  std::ofstream(file) << "[service]\nbase_url = \"https://127.0.0.1:9\"\nclient_id = \"c\"\n"
                         "ca_file = \"ca.pem\"\n";
  auto result = loadServiceSettings(file, std::string("from-env"));
  ASSERT_TRUE(result.ok()) << result.error;
  // The relative path is resolved against the folder of the settings file, not the working
  // directory of the process.
  EXPECT_EQ(result.settings->caFile, (folder.path() / "ca.pem").string());
  // A missing file is reported through the result, like any other bad setting.
  EXPECT_FALSE(loadServiceSettings(folder.path() / "missing.toml", std::nullopt).ok());
}

}  // namespace
}  // namespace platform_test
