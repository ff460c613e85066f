// The client's start-up: ping, session, start-up progress, the next scene; with and without
// the network, and when the service refuses.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "bindings/java.h"
#include "platform/analitycs.h"
#include "platform/zarvex_api_debug.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

using ::testing::ElementsAre;

// Plays the start-up against a scripted server or a dead port and watches how far it gets. A test
// scripts the ping answer, connects, opens the start scene and runs frames; the scene's
// onInitializeAds hook reports the ad's progress back to the client. The ping's result decides
// whether the ads are initialized at all. After that, scene 1 loads when progress reaches 1, or
// after thirty seconds if no ad is on screen. Hooks and scripted answers must be in place before
// the frames that use them.
constexpr const char* kPingUp = R"({"status":"success","data":{"ping":1}})";

// Scripts a successful ping for each test. A test that needs another one calls answer() for the
// same path again before it connects, and the later answer then counts.
class StartupTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.answer("/v3/_ping", {200, kPingUp, {}});
  }
  bool introLoaded() const { return world->activeSceneIndex() == 1; }

  ScriptedServer server;
};

TEST_F(StartupTest, WithTheNetworkThePingOpensTheSessionAndTheAdDrivesProgressToTheIntro) {
  connect(server.baseUrl(), server.caFile());
  openStartScene({.leaveAtOne = false});
  int initialized = 0;
  const auto subscription = ZarvexAPI::InitializedEvent.connect([&] { ++initialized; });
  scene.onInitializeAds = [this] {
    api->OnInitializationProgressEvent(0.3f);
    api->OnInitializationProgressEvent(0.7f);
  };
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  EXPECT_TRUE(ZarvexAPI::NetworkAvailable);
  ASSERT_TRUE(ZarvexAPI::SessionGuid);
  EXPECT_TRUE(
      std::regex_match(*ZarvexAPI::SessionGuid,
                       std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_FALSE(api->Initialized);

  api->showAdd = true;
  runFrames(10);
  EXPECT_FALSE(introLoaded());
  api->OnInitializationProgressEvent(1.0f);
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 5));

  EXPECT_THAT(scene.progress, ElementsAre(0.1f, 0.3f, 0.7f, 1.0f, 1.0f));
  EXPECT_TRUE(api->Initialized);
  EXPECT_EQ(initialized, 1);
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(events->EventBatchList[0].eventType, EventType::SessionStart);
  EXPECT_EQ(events->EventBatchList[0].param[0], "FirstSession");
  EXPECT_EQ(events->EventBatchList[0].sessionGuid, ZarvexAPI::SessionGuid);
  EXPECT_EQ(events->EventBatchList[1].eventType, EventType::Gamepad);
  EXPECT_EQ(events->EventBatchList[1].param[0], "No");
  EXPECT_TRUE(log_.contains("ZarvexAPI:Network available:true"));
  EXPECT_TRUE(log_.contains("ZarvexAPI:Gamepad availability: false"));
  // The client and its events survive the scene change.
  ASSERT_TRUE(ZarvexAPI::Instance);
  EXPECT_TRUE(ZarvexAPIEvents::Instance);
  runFrames(3);
  EXPECT_EQ(world->activeSceneIndex(), 1);
}

TEST_F(StartupTest, AConnectedGamepadIsReportedAsYes) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  // The pad is connected before any frame is run by the test, so it is there when the start-up
  // looks for one.
  world->input().scriptedSource()->connectJoystick("Zarvex Pad");
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(events->EventBatchList[1].param[0], "Yes");
}

TEST_F(StartupTest, WithoutTheNetworkTheStartUpGoesOnAfterThirtySeconds) {
  // With false the port refuses the connection at once; with true, as in the next test, it stays
  // silent and the request has to run into its time limit.
  DeadPort refused(false);
  connect(refused.baseUrl());
  openStartScene();
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_EQ(countLines("ZarvexAPI:Error processing /v3/_ping:"), 1u);
  // Measured from the ads call in the world's own time, so the test does not take thirty real
  // seconds. The tolerance of 0.1 allows for a few frames.
  const double waitBegan = world->time().time();
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 2000));
  EXPECT_NEAR(world->time().time() - waitBegan, 30.0, 0.1);
  ASSERT_EQ(events->EventBatchList.size(), 2u);
  EXPECT_EQ(events->EventBatchList[0].eventType, EventType::SessionStart);
}

TEST_F(StartupTest, ARequestTheServiceNeverAnswersEndsAtTheTimeLimitAsATransportFailure) {
  DeadPort silent(true);
  // The short limit keeps the real wait at about 200 ms. The outcome must match that of a refused
  // connection: one processing error in the log and a start-up that goes on.
  connect(silent.baseUrl(), {}, std::chrono::milliseconds(200));
  openStartScene();
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_EQ(countLines("ZarvexAPI:Error processing /v3/_ping:"), 1u);
}

TEST_F(StartupTest, WithNobodySubscribedProgressStaysZeroUntilTheThirtySecondRule) {
  connect(server.baseUrl(), server.caFile());
  openStartScene({.progress = false});
  // The ad reports full progress, but with no subscriber loadProgress stays at 0, so only the
  // thirty-second rule can bring the intro.
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  runFrames(60);
  EXPECT_EQ(api->loadProgress, 0.0f);
  EXPECT_FALSE(introLoaded());
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 2000));
}

TEST_F(StartupTest, AnAdStillOnScreenAfterThirtySecondsKeepsTheWaitGoing) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  // With the flag set, the end of the thirty seconds is not enough to leave the scene. Only full
  // progress ends the wait, as the last lines show.
  scene.onInitializeAds = [this] { api->showAdd = true; };
  ASSERT_TRUE(runUntil([&] { return scene.adsCalls > 0; }));
  runFrames(40 * 60);
  EXPECT_FALSE(introLoaded());
  api->OnInitializationProgressEvent(1.0f);
  EXPECT_TRUE(runUntil([&] { return introLoaded(); }, 5));
}

TEST_F(StartupTest, APingFailureAnswerStopsTheStartUp) {
  server.answer("/v3/_ping", {503, R"({"status":"error","message":"Maintenance"})", {}});
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  int checked = 0;
  const auto subscription = api->NetworkStatusChecked.connect([&] { ++checked; });
  ASSERT_TRUE(runUntil([&] { return checked > 0; }));
  runFrames(40 * 60);
  EXPECT_EQ(scene.adsCalls, 0);
  EXPECT_FALSE(introLoaded());
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_FALSE(ZarvexAPI::SessionGuid);
  EXPECT_TRUE(log_.contains("ZarvexAPI:Server unavailable"));
  EXPECT_TRUE(log_.contains("ZarvexAPI:Maintenance"));
}

// completes tells whether the start-up gets as far as the ads, and errors is the exact number of
// log lines at level Error.
struct PingCase {
  const char* name;
  const char* body;
  bool completes;
  bool networkAvailable;
  std::size_t errors;
};

// StartupTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PingAnswers : public StartupTest, public ::testing::WithParamInterface<PingCase> {};

TEST_P(PingAnswers, DecideWhetherTheStartUpGoesOn) {
  const PingCase& c = GetParam();
  server.answer("/v3/_ping", {200, c.body, {}});
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  // The result is ignored because the cases that stop the start-up cannot meet the condition. For
  // them the limit of 300 ends the wait, and the checks below decide.
  runUntil([&] { return !server.requestsTo("/v3/_ping").empty() && scene.adsCalls > 0; }, 300);
  EXPECT_EQ(scene.adsCalls > 0, c.completes);
  EXPECT_EQ(ZarvexAPI::NetworkAvailable, c.networkAvailable);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), c.errors);
}

// A ping of 0 is a valid answer: the start-up goes on, but without the network. Answers of the
// wrong shape stop it with an error. A message that is null stops it without one, while a missing
// message counts as an error.
INSTANTIATE_TEST_SUITE_P(
    Ping, PingAnswers,
    ::testing::Values(
        PingCase{"PingOne", kPingUp, true, true, 0},
        PingCase{"PingZero", R"({"status":"success","data":{"ping":0}})", true, false, 0},
        PingCase{"PingNotAnInteger", R"({"status":"success","data":{"ping":"yes"}})", false, false,
                 1},
        PingCase{"NotJson", "<html>busy</html>", false, false, 1},
        PingCase{"NoStatus", R"({"data":{"ping":1}})", false, false, 1},
        PingCase{"NullMessage", R"({"status":"error","message":null})", false, false, 0},
        PingCase{"NoMessage", R"({"status":"error"})", false, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ALaterDuplicateRunsItsCreationAndIsRemovedAtTheEndOfTheFrame) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  ZarvexAPI* first = api;
  ZarvexAPI& second = world->createObject("copy").addComponent<ZarvexAPI>();
  EXPECT_EQ(ZarvexAPI::Instance.get(), first);
  // The Ref turns false once the object is gone. The plain reference second dangles after the
  // frame, so the test asks the Ref from then on.
  engine::Ref<ZarvexAPI> secondRef(second);
  EXPECT_TRUE(secondRef);
  world->runFrame();
  EXPECT_FALSE(secondRef);
  EXPECT_EQ(ZarvexAPI::Instance.get(), first);
}

TEST_F(StartupTest, WithoutAnAdsInitializerTheStartUpStopsWithAnError) {
  connect(server.baseUrl(), server.caFile());
  openStartScene({.ads = false});
  // Runs past the thirty-second rule to show that it does not rescue a start-up that has no ads
  // initializer.
  runFrames(40 * 60);
  EXPECT_FALSE(introLoaded());
  EXPECT_TRUE(log_.contains("ZarvexAPI: the scene has no ads initializer; the start-up stops"));
}

TEST_F(StartupTest, AnalitycsNotesTheInitializedEventOnce) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  Analitycs& analytics = world->createObject("GA").addComponent<Analitycs>();
  // Without this the object would go away with the start scene, before it could show what it does
  // after the event. It ends its subscription once it has been called.
  world->keepAcrossScenes(analytics.object());
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  EXPECT_EQ(log_.count("API Initialized, starting GA"), 1u);
  EXPECT_FALSE(analytics.Subscribed());
}

TEST_F(StartupTest, AnAnalitycsThatIsGoneIsNeverCalled) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  Analitycs& analytics = world->createObject("GA").addComponent<Analitycs>();
  // Creating the component subscribes it, so the count of 1 proves that the later 0 comes from its
  // removal.
  EXPECT_EQ(ZarvexAPI::InitializedEvent.subscriberCount(), 1u);
  world->destroy(analytics.object());
  runFrames(1);
  EXPECT_EQ(ZarvexAPI::InitializedEvent.subscriberCount(), 0u);
  // Raised by hand, as the start-up has not got that far. A subscription left behind would now
  // call into a destroyed component.
  ZarvexAPI::InitializedEvent.raise();
  EXPECT_EQ(log_.count("API Initialized, starting GA"), 0u);
}

TEST_F(StartupTest, WithDebugOffTheStartUpWritesNoDebugLine) {
  ZarvexAPIDebug::DEBUG = false;
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  for (const std::string& line : log_.lines())
    EXPECT_FALSE(line.starts_with("ZarvexAPI") || line.starts_with("LocalizationController"))
        << line;
}

TEST_F(StartupTest, EveryRequestIsSignedForWhatWasSent) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  // The start-up sends at least the ping and the request for the menu texts, and both are looked
  // up at the end of the test.
  ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 2; }));
  for (const RecordedRequest& r : server.requests()) {
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=UTF-8") << r.target;
    const std::string authorization = r.header("Authorization");
    // The signing time cannot be known in advance, so it is taken from the header and the whole
    // value is computed again from the method, path, query and body that arrived.
    EXPECT_EQ(authorization, expectedAuthorization(clientId, secret, r.method, r.path, r.query,
                                                   r.body, headerTimestamp(authorization)))
        << r.target;
  }
  // A request without a query must not end in a bare "?".
  EXPECT_EQ(server.requestsTo("/v3/_ping").at(0).target, "/v3/_ping");
  EXPECT_EQ(server.requestsTo("/v3/translations/menu").at(0).target,
            "/v3/translations/menu?language=English");
}

TEST_F(StartupTest, WithoutTheEventsComponentTheStartUpLogsOneErrorAndStillLoadsTheIntro) {
  connect(server.baseUrl(), server.caFile());
  openStartScene({.events = false});
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  EXPECT_TRUE(api->Initialized);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u);
  EXPECT_EQ(countLines("ZarvexAPI: no ZarvexAPIEvents in the scene"), 1u);
}

TEST_F(StartupTest, TheExternalStorageFolderIsReadThroughTheJavaBridgeBeforeThePing) {
  connect(server.baseUrl(), server.caFile());
  openStartScene();
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/_ping").empty(); }));
  // The phone's data folder lies outside "/Android/data/", so it is its own storage root.
  EXPECT_TRUE(log_.contains("ZarvexAPI:ExternalStorageDirectory: " + dataPath().string()));
  EXPECT_EQ(api->TokenDir, dataPath().string() + "/.sysdata/");
}

// The Android side, with each of its steps able to fail, and the objects it hands out counted.
struct JavaSide {
  bool activity = true;
  bool environment = true;
  bool directory = true;
  bool path = true;
};

class CountedFile final : public bindings::JavaInstance {
 public:
  explicit CountedFile(bool answers) : JavaInstance("java.io.File"), answers_(answers) {}
  std::optional<bindings::JavaValue> call(std::string_view method, bindings::JavaArgs) override {
    if (method == "getPath" && answers_) return bindings::JavaValue("/storage/emulated/0");
    return std::nullopt;
  }

 private:
  bool answers_;
};

class TestEnvironment final : public bindings::JavaClassDefinition {
 public:
  TestEnvironment(JavaSide side, std::vector<std::weak_ptr<CountedFile>>& files)
      : side_(side), files_(files) {}
  std::optional<bindings::JavaValue> callStatic(std::string_view method,
                                                bindings::JavaArgs) override {
    if (method != "getExternalStorageDirectory") return std::nullopt;
    if (!side_.directory) return bindings::JavaValue();  // a Java null
    auto file = std::make_shared<CountedFile>(side_.path);
    files_.push_back(file);
    return bindings::JavaValue(std::shared_ptr<bindings::JavaInstance>(file));
  }

 private:
  JavaSide side_;
  std::vector<std::weak_ptr<CountedFile>>& files_;
};

class TestPlayer final : public bindings::JavaClassDefinition {
 public:
  explicit TestPlayer(std::shared_ptr<bindings::JavaInstance> activity)
      : activity_(std::move(activity)) {}
  std::optional<bindings::JavaValue> staticField(std::string_view name) const override {
    if (name == "currentActivity" && activity_) return bindings::JavaValue(activity_);
    return std::nullopt;
  }

 private:
  std::shared_ptr<bindings::JavaInstance> activity_;
};

struct BridgeCase {
  const char* name;
  JavaSide side;
  bool installed = true;
};

class StorageThroughTheBridge : public StartupTest,
                                public ::testing::WithParamInterface<BridgeCase> {};

TEST_P(StorageThroughTheBridge, FailsBeforeAnyPingAndReleasesWhatItTook) {
  const BridgeCase& c = GetParam();
  const bool works =
      c.installed && c.side.activity && c.side.environment && c.side.directory && c.side.path;
  makeWorld();
  // The phone's own bridge gives way to the test's (or to none).
  world->services().detach<bindings::JavaBridge>();
  auto activity = std::make_shared<bindings::JavaInstance>("com.zarvex.engine.PlayerActivity");
  std::vector<std::weak_ptr<CountedFile>> files;
  bindings::JavaBridge java(engine::Platform::Android);
  java.registerClass("com.zarvex.engine.PlayerActivity",
                     std::make_shared<TestPlayer>(c.side.activity ? activity : nullptr));
  if (c.side.environment)
    java.registerClass("android.os.Environment", std::make_shared<TestEnvironment>(c.side, files));
  if (c.installed) world->services().attach(java);
  const long activityHolders = activity.use_count();

  connect(server.baseUrl(), server.caFile());
  openStartScene();
  runFrames(30);
  world->services().detach<bindings::JavaBridge>();
  EXPECT_EQ(server.requestsTo("/v3/_ping").size(), works ? 1u : 0u);
  EXPECT_EQ(log_.contains("ZarvexAPI:ExternalStorageDirectory: /storage/emulated/0"), works);
  EXPECT_EQ(countLines("ZarvexAPI: the external storage folder cannot be read"), works ? 0u : 1u);
  // Every object the bridge handed out has been let go.
  EXPECT_EQ(activity.use_count(), activityHolders);
  for (const auto& file : files) EXPECT_TRUE(file.expired());
}

INSTANTIATE_TEST_SUITE_P(Steps, StorageThroughTheBridge,
                         ::testing::Values(BridgeCase{"Works", {}},
                                           BridgeCase{"NoBridgeInstalled", {}, false},
                                           BridgeCase{"NoActivity", {.activity = false}},
                                           BridgeCase{"NoEnvironmentClass", {.environment = false}},
                                           BridgeCase{"NullDirectory", {.directory = false}},
                                           BridgeCase{"NoGetPath", {.path = false}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_test
