// Installation registration: the record sent, the "location" followed only back to the
// service, the device token and its owner-only file, the GUIDs stored, and the user info.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/url_origin.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

constexpr const char* kTokenAnswer =
    R"({"status":"success","data":{"userGuid":"user-1","deviceToken":"token-1",)"
    R"("installationGuid":"inst-1","applicationGuid":"app-1"}})";
constexpr const char* kUserAnswer =
    R"({"status":"success","data":{"percentFillProfile":"40","profile":{"firstname":"Ann","lastname":"Lee"}}})";

class InstallTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
    server.answer("/v3/installations/inst-1/token", {200, kTokenAnswer, {}});
    server.answer("/v3/users/user-1", {200, kUserAnswer, {}});
    connect(server.baseUrl(), server.caFile());
    openStartScene({.leaveAtOne = false});
    ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
    scene.progress.clear();
  }
  void registrationAnswers(int status, std::vector<std::pair<std::string, std::string>> headers) {
    server.answer("/v3/installations", {status, R"({"status":"success"})", std::move(headers)});
  }
  std::string location(const std::string& rest) const { return server.baseUrl() + rest; }
  bool introLoaded() const { return world->activeSceneIndex() == 1; }

  ScriptedServer server;
};

TEST_F(InstallTest, RegistrationFetchesTheTokenStoresTheIdentityAndLoadsTheNextScene) {
  registrationAnswers(201, {{"Location", location("/v3/installations/inst-1/token")}});
  api->startRoutine(api->Install(false));
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));

  EXPECT_EQ(ZarvexAPI::DeviceToken, "token-1");
  EXPECT_EQ(ZarvexAPI::UserGuid, "user-1");
  EXPECT_EQ(ZarvexAPI::InstallationGuid, "inst-1");
  EXPECT_EQ(ZarvexAPI::AppGuid, "app-1");
  engine::Prefs* prefs = world->prefs();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->getString("UserGUID"), "user-1");
  EXPECT_EQ(prefs->getString("InstallationGUID"), "inst-1");
  EXPECT_EQ(prefs->getString("AppGUID"), "app-1");
  EXPECT_EQ(api->UserName(), "Ann Lee");
  EXPECT_EQ(api->PercentFillProfile(), 40);

  const std::filesystem::path token = dataPath() / ".sysdata" / ZarvexAPI::kTokenFileName;
  EXPECT_EQ(api->ReadDeviceToken(token.string()), "token-1");
  struct stat info {};
  ASSERT_EQ(::stat(token.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(token.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  EXPECT_THAT(scene.progress, ::testing::ElementsAre(0.2f, 0.4f, 1.0f));
  // The registration ran the initialized steps in the start-up's place, once.
  runFrames(5);
  EXPECT_TRUE(api->Initialized);
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(events->EventBatchList[0].eventType, EventType::SessionStart);
  EXPECT_TRUE(log_.contains("ZarvexAPI:DeviceTokenRequest: Success"));
  EXPECT_TRUE(log_.contains("ZarvexAPI:UserInfoRequest: Success"));
  EXPECT_TRUE(log_.contains("ZarvexAPI:Install: Success"));
  // The answer carrying the token is not written to the log.
  EXPECT_EQ(countLines("ZarvexAPI:/v3/installations/inst-1/token:Downloaded Data"), 0u);
  for (const std::string& line : log_.lines())
    EXPECT_EQ(line.find("token-1"), std::string::npos) << line;
}

TEST_F(InstallTest, TheRecordIsSentInItsOrderAndTheTokenOnlyWhenAskedFor) {
  registrationAnswers(201, {{"location", location("/v3/installations/inst-1/token")}});
  ZarvexAPI::DeviceToken = "old-token";
  api->startRoutine(api->RegistrationRequest(true, nullptr, nullptr));
  api->startRoutine(api->RegistrationRequest(false, nullptr, nullptr));
  ASSERT_TRUE(runUntil([&] { return server.requestsTo("/v3/installations").size() == 2; }));
  auto requests = server.requestsTo("/v3/installations");
  std::sort(requests.begin(), requests.end(),
            [](const auto& a, const auto& b) { return a.target > b.target; });
  EXPECT_EQ(requests[0].target, "/v3/installations?deviceToken=old-token");
  EXPECT_EQ(requests[1].target, "/v3/installations");
  EXPECT_EQ(
      requests[0].body,
      R"({"device":{"os":{"name":"android"},"resolution":{"height":1440,"width":2560},)"
      R"("supports":{"accelerometer":true,"gyroscope":true},"memory":{"graphicMemorySize":1024,)"
      R"("maxTextureSize":16384,"systemMemorySize":3742},"datetime":{"timezone":"0000"},)"
      R"("app":{"id":"com.zarvex.vr","name":"Zarvex VR","version":"1.0"}}})");
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Authorization"),
              expectedAuthorization(clientId, secret, "POST", "/v3/installations", r.query, r.body,
                                    headerTimestamp(r.header("Authorization"))));
  }
}

TEST_F(InstallTest, TheSignedDeviceTokenPathIsTheLocationFromV3OnItsQueryIncluded) {
  server.answer("/v3/installations/inst-1/token", {200, kTokenAnswer, {}});
  registrationAnswers(201, {{"Location", location("/v3/installations/inst-1/token?k=v")}});
  bool done = false;
  api->startRoutine(api->RegistrationRequest(
      false, [&] { api->startRoutine(api->DeviceTokenRequest([&] { done = true; }, nullptr)); },
      nullptr));
  ASSERT_TRUE(runUntil([&] { return done; }));
  EXPECT_EQ(api->InstallationsGetTokenPath, "/v3/installations/inst-1/token?k=v");
  const RecordedRequest r = server.requestsTo("/v3/installations/inst-1/token").at(0);
  EXPECT_EQ(r.target, "/v3/installations/inst-1/token?k=v");
  EXPECT_EQ(r.header("Authorization"),
            expectedAuthorization(clientId, secret, "GET", "/v3/installations/inst-1/token?k=v", "",
                                  "", headerTimestamp(r.header("Authorization"))));
}

TEST_F(InstallTest, AnAnswerOtherThan201FailsTheRegistration) {
  registrationAnswers(200, {{"Location", location("/v3/installations/inst-1/token")}});
  api->startRoutine(api->Install(false));
  ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:Installation request failed!"); }));
  runFrames(5);
  EXPECT_TRUE(server.requestsTo("/v3/installations/inst-1/token").empty());
  EXPECT_FALSE(ZarvexAPI::DeviceToken);
}

TEST_F(InstallTest, A201WithoutLocationEndsWithAnErrorAndNoCallback) {
  registrationAnswers(201, {});
  int callbacks = 0;
  api->startRoutine(api->RegistrationRequest(
      false, [&] { ++callbacks; }, [&] { ++callbacks; }));
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/installations").empty(); }));
  runFrames(10);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u);
}

class ForeignLocations : public InstallTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ForeignLocations, AreRefusedWithOneLineAndTheSignedHeaderGoesNowhere) {
  DeadPort other(true);
  std::string foreign = GetParam();
  if (foreign == "other-port") foreign = other.baseUrl() + "/v3/installations/inst-1/token";
  registrationAnswers(201, {{"Location", foreign}});
  server.answer("/v3/users/", {404, R"({"status":"error","message":"UserNotFound"})", {}});
  api->startRoutine(api->Install(false));
  ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:Install: Success"); }));
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log_.contains("ZarvexAPI:DeviceTokenRequest: Failed"));
  EXPECT_FALSE(ZarvexAPI::DeviceToken);
  EXPECT_TRUE(server.requestsTo("/v3/installations/inst-1/token").empty());
}

INSTANTIATE_TEST_SUITE_P(Registration, ForeignLocations,
                         ::testing::Values("https://foreign.invalid/v3/installations/inst-1/token",
                                           "other-port",
                                           "http://127.0.0.1/v3/installations/inst-1/token",
                                           "https://127.0.0.1@foreign.invalid/v3/installations/x"));

TEST_F(InstallTest, ATokenFileThatCannotBeWrittenLeavesTheRequestsResultStanding) {
  // A plain file where the token's folder should be.
  std::filesystem::remove_all(dataPath() / ".sysdata");
  std::ofstream(dataPath() / ".sysdata") << "in the way";
  registrationAnswers(201, {{"Location", location("/v3/installations/inst-1/token")}});
  bool success = false;
  api->startRoutine(api->RegistrationRequest(
      false, [&] { api->startRoutine(api->DeviceTokenRequest([&] { success = true; }, nullptr)); },
      nullptr));
  ASSERT_TRUE(runUntil([&] { return success; }));
  EXPECT_EQ(ZarvexAPI::DeviceToken, "token-1");
  EXPECT_EQ(world->prefs()->getString("InstallationGUID"), "inst-1");
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u);
}

TEST_F(InstallTest, TheUpdateIsAPutSignedWithoutItsQueryAndOnlyASuccessAnswerIsSuccess) {
  ZarvexAPI::InstallationGuid = "inst-9";
  ZarvexAPI::DeviceToken = "tok";
  struct Case {
    ScriptedAnswer answer;
    int successes, failures;
  };
  const Case cases[] = {
      {{200, R"({"status":"success","data":{"installationGuid":"inst-9"}})", {}}, 1, 0},
      {{401, R"({"status":"error","message":"InvalidSign"})", {}}, 0, 1},
      {{404, R"({"status":"error","message":"DeviceNotFound"})", {}}, 0, 1},
      // Not an envelope: one error line and no callback, as every request reads its answer.
      {{500, "broken", {}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    server.answer("/v3/installations/inst-9", c.answer);
    server.clearRequests();
    int successes = 0, failures = 0;
    engine::RoutineRef update = api->startRoutine(
        api->UpdateRegistrationInfoRequest([&] { ++successes; }, [&] { ++failures; }));
    ASSERT_TRUE(runUntil([&] { return !update.running(); }));
    EXPECT_EQ(successes, c.successes);
    EXPECT_EQ(failures, c.failures);
    const RecordedRequest r = server.requestsTo("/v3/installations/inst-9").at(0);
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.target, "/v3/installations/inst-9?deviceToken=tok");
    EXPECT_EQ(r.header("Authorization"),
              expectedAuthorization(clientId, secret, "PUT", "/v3/installations/inst-9",
                                    "deviceToken=tok", r.body,
                                    headerTimestamp(r.header("Authorization"))));
  }
}

TEST_F(InstallTest, ARegistrationAfterTheStartUpOpensNoSecondSessionAndLoadsNoScene) {
  scene.onInitializeAds = [] {};
  api->OnInitializationProgressEvent(1.0f);
  ASSERT_TRUE(runUntil([&] { return introLoaded() && api->Initialized; }));
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  int initialized = 0;
  const auto subscription = ZarvexAPI::InitializedEvent.connect([&] { ++initialized; });

  registrationAnswers(201, {{"Location", location("/v3/installations/inst-1/token")}});
  engine::RoutineRef install = api->startRoutine(api->Install(false));
  ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:Install: Success"); }));
  runFrames(5);
  EXPECT_EQ(ZarvexAPI::DeviceToken, "token-1");
  EXPECT_EQ(api->UserName(), "Ann Lee");
  // Only what the registration needs: the session, the gamepad and the scene stay as they were.
  EXPECT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(world->activeSceneIndex(), 1);
  EXPECT_EQ(initialized, 0);
  EXPECT_EQ(log_.count("ZarvexAPI:Gamepad availability: false"), 1u);
}

struct OriginCase {
  const char* a;
  const char* b;
  bool same;
};

class Origins : public ::testing::TestWithParam<OriginCase> {};

TEST_P(Origins, CompareSchemeHostAndPort) {
  EXPECT_EQ(sameOrigin(GetParam().a, GetParam().b), GetParam().same)
      << GetParam().a << " vs " << GetParam().b;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, Origins,
    ::testing::Values(OriginCase{"https://127.0.0.1:8443/v3/x", "https://127.0.0.1:8443", true},
                      OriginCase{"HTTPS://Service.Example/v3", "https://service.example:443", true},
                      OriginCase{"https://[::1]:9/v3", "https://[::1]:9", true},
                      OriginCase{"https://127.0.0.1:8444/v3", "https://127.0.0.1:8443", false},
                      OriginCase{"http://127.0.0.1:8443/v3", "https://127.0.0.1:8443", false},
                      OriginCase{"https://127.0.0.1:8443@evil/v3", "https://127.0.0.1:8443", false},
                      OriginCase{"/v3/installations/x", "https://127.0.0.1:8443", false},
                      OriginCase{"https://127.0.0.1:99999/v3", "https://127.0.0.1:99999", false},
                      OriginCase{"", "", false}));

}  // namespace
}  // namespace platform_test
