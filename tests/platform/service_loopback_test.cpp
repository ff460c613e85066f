// The client against the reference service, in-process over HTTPS on a loopback port with the
// service's own CA: the start-up, registration, usage events, translations, sign-in, and the
// service's refusals of a bad signature and of a clock that is off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "platform/localization_controller.h"
#include "platform/utc_clock.h"
#include "platform/zarvex_localization.h"
#include "service/service.h"
#include "tests/support/client_fixture.h"
#include "tests/support/service_options.h"

namespace platform_test {
namespace {

// The service and the client share one client id and secret from the base fixture. A test sets a
// fault if the start-up should meet it, calls online(), waits for the start-up to get far enough,
// and then sends its own requests. The same service stays up when a test ends one run and begins
// another.
class ServiceTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    service_ = std::make_unique<service::Service>(
        testing_support::clientTestServiceOptions(clientId, secret));
    auto address = service_->start();
    ASSERT_TRUE(address);
    address_ = *address;
  }
  void TearDown() override {
    // The client goes first, so that its connection is closed while the service is still there.
    ClientTest::TearDown();
    service_.reset();
  }

  // Each call makes a new world, which is how a test begins a second run after endRun(). A fault
  // set on the service before the call is already in force for the first ping.
  void online(engine::SystemLanguage language = engine::SystemLanguage::English,
              StartScene layout = {}) {
    makeWorld(language);
    connect(address_.url, address_.caFile);
    openStartScene(layout);
  }
  // The start scene has moved on once the scene with index 1 is active.
  bool introLoaded() const { return world->activeSceneIndex() == 1; }
  // Path and query of the requests whose target begins with the prefix, in the order in which the
  // service lists them.
  std::vector<std::string> targets(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& r : service_->receivedRequests())
      if (r.target.starts_with(prefix)) out.push_back(r.target);
    return out;
  }
  // Needs online() first. The success line in the log is the signal, so a line left by an earlier
  // installation in the same log would end the wait at once.
  void install() {
    api->startRoutine(api->Install(false));
    ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:Install: Success"); }));
  }
  // A confirmed account with a password, made through the client's own requests.
  void createAccount(const std::string& email, const std::string& password) {
    // The code is taken straight from the service, in place of the message a user would get.
    api->startRoutine(api->RegisterUser(email));
    ASSERT_TRUE(runUntil([&] { return service_->lastConfirmationCode().has_value(); }));
    api->startRoutine(api->RegisterUserConfirm(email, *service_->lastConfirmationCode()));
    // The full address sets the wanted line apart from the request lines, which go on with the
    // bare path after "ZarvexAPI:". The guid of the new user is known to the test only through
    // this logged location.
    const std::string marker = "ZarvexAPI:" + address_.url + "/v3/users/";
    std::string location;
    ASSERT_TRUE(runUntil([&] {
      for (const auto& line : log_.lines())
        if (line.starts_with(marker)) location = line.substr(std::string("ZarvexAPI:").size());
      return !location.empty();
    }));
    std::smatch guid;
    // The group stops at the next slash: from ".../v3/users/ab12/setPassword" it takes "ab12".
    ASSERT_TRUE(std::regex_search(location, guid, std::regex("/v3/users/([^/]+)/setPassword")));
    const std::string path = "/v3/users/" + guid[1].str() + "/setPassword";
    api->startRoutine(api->UserSetPassword(guid[1].str(), password));
    // No callback is passed for this request, so its status line in the log tells when the
    // password is set.
    ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:" + path + ":Status Code:200"); }));
  }

  std::unique_ptr<service::Service> service_;
  service::ServiceAddress address_;
};

TEST_F(ServiceTest, StartUpWithTheNetworkPingsOpensTheSessionAndMovesOn) {
  online();
  // Plays the part of the ads: full progress is reported as soon as they are asked for, and the
  // start-up can go on.
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  EXPECT_TRUE(ZarvexAPI::NetworkAvailable);
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(events->EventBatchList[0].eventType, EventType::SessionStart);
  EXPECT_EQ(events->EventBatchList[1].eventType, EventType::Gamepad);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(ServiceTest, StartUpWithoutTheNetworkGoesOnWithoutIt) {
  // Set before online(), so that even the first ping is refused.
  service_->setFault({.kind = service::FaultKind::Refuse});
  online();
  // This test reports no ads progress, so the start-up has to move on without it within 2500
  // frames.
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 2500));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_EQ(countLines("ZarvexAPI:Error processing /v3/_ping:"), 1u);
  EXPECT_EQ(events->EventBatchList.size(), 2u);
}

TEST_F(ServiceTest, APingFailureAnswerStopsTheStartUp) {
  service_->setFault({.kind = service::FaultKind::ServerError,
                      .pathPrefix = "/v3/_ping",
                      .message = "ServiceUnavailable"});
  online();
  // An absence is checked, so the test runs a fixed 2400 frames instead of waiting for a
  // condition. Unlike a refused connection, a ping answered with a failure holds the start-up
  // where it is: the ads are never asked for.
  runFrames(40 * 60);
  EXPECT_EQ(scene.adsCalls, 0);
  EXPECT_FALSE(introLoaded());
  EXPECT_TRUE(log_.contains("ZarvexAPI:ServiceUnavailable"));
}

TEST_F(ServiceTest, AWrongSecretIsAnsweredInvalidSign) {
  online();
  // Changed after the connection is up: the next request is signed with the new value, while the
  // service still knows the old one.
  api->clientSecret = "not-" + secret;
  int failures = 0;
  api->startRoutine(api->GetLocalization("English", nullptr, [&] { ++failures; }));
  ASSERT_TRUE(runUntil([&] { return failures > 0; }));
  EXPECT_TRUE(log_.contains("ZarvexAPI:InvalidSign"));
}

TEST_F(ServiceTest, AClockTenMinutesOffIsAnsweredRequestExpired) {
  // In place before online(), because the ping is the request that has to carry the wrong time.
  // The time sent is 600 seconds ahead of the service's clock.
  UtcClock::Override skewed(
      [] { return std::chrono::system_clock::now() + std::chrono::minutes(10); });
  online();
  int checked = 0;
  // The subscription is kept in a variable, since it ends with its connection object. The check is
  // reported even when its outcome is that there is no network.
  const auto subscription = api->NetworkStatusChecked.connect([&] { ++checked; });
  ASSERT_TRUE(runUntil([&] { return checked > 0; }));
  EXPECT_TRUE(log_.contains("ZarvexAPI:RequestExpired"));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
}

TEST_F(ServiceTest, InstallRegistersFetchesTheTokenAndTheUserInfo) {
  online();
  // Lets the start-up get past its ping before the installation begins.
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  install();
  EXPECT_EQ(service_->installations(), 1u);
  ASSERT_TRUE(ZarvexAPI::DeviceToken && ZarvexAPI::UserGuid && ZarvexAPI::InstallationGuid &&
              ZarvexAPI::AppGuid);
  EXPECT_TRUE(api->InstallationsGetTokenPath.starts_with("/v3"));
  EXPECT_TRUE(api->URLInstallationsGetToken.starts_with(address_.url));
  const std::string token = (dataPath() / ".sysdata" / ZarvexAPI::kTokenFileName).string();
  // Reads the token back from the file, which shows that the stored form and the value in memory
  // agree.
  EXPECT_EQ(api->ReadDeviceToken(token), ZarvexAPI::DeviceToken);
  struct stat info {};
  ASSERT_EQ(::stat(token.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may read and write,
  // and nobody else has access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  engine::Prefs& prefs = *world->prefs();
  EXPECT_EQ(prefs.getString("UserGUID"), *ZarvexAPI::UserGuid);
  EXPECT_EQ(prefs.getString("InstallationGUID"), *ZarvexAPI::InstallationGuid);
  EXPECT_EQ(prefs.getString("AppGUID"), *ZarvexAPI::AppGuid);
  EXPECT_TRUE(log_.contains("ZarvexAPI:UserInfoRequest: Success"));
  EXPECT_EQ(api->UserName(), " ");  // an installation's own user has no names yet

  bool updated = false;
  // A second round with the identity already held must update the installation; the count below
  // stays at 1 instead of growing to 2.
  api->startRoutine(api->UpdateRegistrationInfoRequest([&] { updated = true; }, nullptr));
  ASSERT_TRUE(runUntil([&] { return updated; }));
  EXPECT_EQ(service_->installations(), 1u);
}

TEST_F(ServiceTest, AForeignLocationIsRefusedAndNeverRequested) {
  // The service's answer now points to another host for the next step. The client has to compare
  // that location with its own server before following it.
  service_->setFault(
      {.kind = service::FaultKind::ForeignLocation, .foreignBase = "https://127.0.0.2:1"});
  online();
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  api->startRoutine(api->Install(false));
  ASSERT_TRUE(runUntil([&] { return log_.contains("ZarvexAPI:DeviceTokenRequest: Failed"); }));
  // One line under this path belongs to the installation itself; a token request would have added
  // another.
  EXPECT_EQ(countLines("ZarvexAPI:/v3/installations/"), 1u);
  EXPECT_FALSE(ZarvexAPI::DeviceToken);
  EXPECT_FALSE(std::filesystem::exists(dataPath() / ".sysdata" / ZarvexAPI::kTokenFileName));
}

TEST_F(ServiceTest, BatchesAreDeliveredAndDeletedKeptWithoutAnswerAndSentAgainLater) {
  online(engine::SystemLanguage::English, {.eventBatchSendRate = 1.0f});
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  for (int i = 0; i < 5; ++i) events->SendCustomEvent(EventType::Common, {numbered("e", i)}, "");
  events->WriteEventsCache();
  // The worker has to be done with the batch file before the test looks at the folder, or an empty
  // folder could mean "not written yet" instead of "delivered".
  ASSERT_TRUE(events->SettleWorker());
  // Emptied by hand, so that the next write holds only what is sent after it: 5 events now and 1
  // later make the 6 at the end.
  events->EventBatchList.clear();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 200));
  EXPECT_EQ(service_->batchesReceived(), 1u);
  EXPECT_EQ(service_->eventsStored(), 5u);

  service_->setFault({.kind = service::FaultKind::Refuse});
  events->SendCustomEvent(EventType::Common, {"late"}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  events->EventBatchList.clear();
  // Two failures show that the client tries again by itself and does not drop the batch after the
  // first refusal.
  ASSERT_TRUE(runUntil(
      [&] { return countLines("ZarvexAPI:Error processing /v3/events/batch") >= 2; }, 400));
  EXPECT_EQ(batchFiles().size(), 1u);
  service_->clearFault();
  // Nothing is written or sent by the test after the fault is cleared; the file that was kept goes
  // out with the next attempt.
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 400));
  EXPECT_EQ(service_->batchesReceived(), 2u);
  EXPECT_EQ(service_->eventsStored(), 6u);
}

TEST_F(ServiceTest, WhatQuitWritesIsUploadedByTheNextRun) {
  service_->setFault({.kind = service::FaultKind::Refuse});
  online();
  runFrames(60);
  events->SendCustomEvent(EventType::Common, {"offline"}, "");
  // Ending the run writes the events still in memory to a batch file, the only trace of them that
  // the next run can find.
  endRun();
  ASSERT_EQ(batchFiles().size(), 1u);
  service_->clearFault();
  online();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 400));
  const auto stored = service_->storedEvents();
  // The test sent one event. The other comes from the client itself and is stored after it.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_NE(stored[0].find("\"param1\":\"offline\""), std::string::npos);
  EXPECT_NE(stored[1].find("\"eventType\":6"), std::string::npos);
}

TEST_F(ServiceTest, AGermanDeviceFetchesTwoTablesOnceAndReadsThemOfflineAfterwards) {
  online(engine::SystemLanguage::German);
  ASSERT_TRUE(runUntil([&] { return !api->_localizationController->_localizationText.empty(); }));
  EXPECT_THAT(targets("/v3/translations/menu"),
              ::testing::ElementsAre("/v3/translations/menu?language=English",
                                     "/v3/translations/menu?language=German"));
  EXPECT_TRUE(std::filesystem::exists(dataPath() / "Localization" / "English.txt"));
  EXPECT_TRUE(std::filesystem::exists(dataPath() / "Localization" / "German.txt"));
  const std::string german = ZarvexLocalization::Get("menu_tab_settings");
  EXPECT_NE(german, "menu_tab_settings");
  endRun();

  // Drops the texts held by the process, so that the second run can get them only from the two
  // files.
  ZarvexLocalization::resetProcessState();
  service_->setFault({.kind = service::FaultKind::Refuse});
  const std::size_t before = service_->receivedRequests().size();
  online(engine::SystemLanguage::German);
  runFrames(60);
  EXPECT_EQ(service_->receivedRequests().size(), before);
  // The service refuses connections by now, so the same text must have come from the file.
  EXPECT_EQ(ZarvexLocalization::Get("menu_tab_settings"), german);
}

TEST_F(ServiceTest, SignInSucceedsShowsTheUserNameAndFailuresCarryTheServicesCodes) {
  online();
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  install();
  struct Attempt {
    int successes = 0;
    int failures = 0;
    std::string message;
  };
  auto signIn = [&](const std::string& email, const std::string& password) {
    // Shared with both callbacks, so that it stays valid even if the wait below gives up while the
    // request is still running.
    auto attempt = std::make_shared<Attempt>();
    api->startRoutine(api->SigninDevice(
        email, password, [attempt] { ++attempt->successes; },
        [attempt](const std::string& message, const std::optional<bindings::HttpFailure>&) {
          ++attempt->failures;
          attempt->message = message;
        }));
    // An EXPECT, because ASSERT macros return without a value and this lambda returns one.
    EXPECT_TRUE(runUntil([&] { return attempt->successes + attempt->failures > 0; }));
    return *attempt;
  };

  EXPECT_EQ(signIn("nobody@mail.example", "long-enough").message, "UserOrPasswordNotFound");
  createAccount("ann@mail.example", "long-enough");
  // An unknown address and a wrong password get the same code, so the caller cannot tell the two
  // apart.
  EXPECT_EQ(signIn("ann@mail.example", "wrong-password").message, "UserOrPasswordNotFound");
  const Attempt ok = signIn("ann@mail.example", "long-enough");
  EXPECT_EQ(ok.successes, 1);
  EXPECT_TRUE(log_.contains("ZarvexAPI:SigninDevice: Success"));
  EXPECT_EQ(api->PercentFillProfile(), 33);

  // The same address and password succeeded just before, so the refusal can come only from the
  // replaced token.
  ZarvexAPI::DeviceToken = "0000";
  EXPECT_EQ(signIn("ann@mail.example", "long-enough").message, "InvalidDeviceToken");
}

TEST_F(ServiceTest, AnUnconfirmedAccountIsAnsweredUserNotConfirmed) {
  online();
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  install();
  api->startRoutine(api->RegisterUser("bo@mail.example"));
  // The code is never sent back. Waiting for it only makes sure that the service has the account
  // before the sign-in is tried.
  ASSERT_TRUE(runUntil([&] { return service_->lastConfirmationCode().has_value(); }));
  std::string message;
  api->startRoutine(api->SigninDevice(
      "bo@mail.example", "long-enough", nullptr,
      [&](const std::string& m, const std::optional<bindings::HttpFailure>&) { message = m; }));
  ASSERT_TRUE(runUntil([&] { return !message.empty(); }));
  EXPECT_EQ(message, "UserNotConfirmed");
}

}  // namespace
}  // namespace platform_test
