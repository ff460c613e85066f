// The start-up with its ad, on a stepped clock against the reference service: the client's
// ping, the ads initializer and the interstitial ad on the ads service stand-in, the progress
// display, then the session, the gamepad event and the intro. Also what the start scene shows
// when the start-up stops on a ping failure answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/ads/ads_service.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "experience/ads_initializer.h"
#include "experience/interstitial_ad.h"
#include "platform/analitycs.h"
#include "platform/menu/zarvex_start_scene_ui.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"
#include "platform/zarvex_localization.h"
#include "tests/platform/menu/support/service_world.h"

namespace menu_test {
namespace {

using bindings::ads::AdsScript;
using bindings::ads::AdsService;
using ::testing::ElementsAre;

struct Progress {
  float value;
  double time;
};

class StartupAdsTest : public ServiceWorldTest {
 protected:
  void TearDown() override {
    recorder_.disconnect();
    initializedSubscription_.disconnect();
    ads_.reset();
    ServiceWorldTest::TearDown();
  }

  // The start scene as content builds it, with the ads service scripted (none: no ads service on
  // this device), and a recorder of the progress that, like the display, leaves at 1.0.
  void start(std::optional<AdsScript> script, engine::DeviceProfile profile = {}) {
    makeWorld(profile);
    if (script) ads_ = std::make_unique<AdsService>(*world, *script);
    engine::SceneList scenes;
    scenes.add("start", [this](engine::World& w) {
      engine::Object& root = w.createObject("ZarvexAPI");
      api_ = &root.addComponent<ZarvexAPI>();
      api_->ClientID = clientId;
      api_->clientSecret = secret;
      api_->ApplicationName = "Zarvex VR";
      events_ = &root.addComponent<ZarvexAPIEvents>();
      events_->MaxEventBatchSize = 100;
      events_->EventBatchSendRate = 5.0f;
      engine::Object& adsObject = w.createObject("Ads");
      auto& initializer = adsObject.addComponent<AdsInitializer>();
      initializer._androidGameId = "1234567";
      initializer.interstitialAd = &adsObject.addComponent<InterstitialAd>();
      engine::Object& ui = w.createObject("StartSceneUI");
      display_ = &ui.addComponent<ZarvexStartSceneUI>();
      engine::Object& bar = ui.addChild("ProgressBar");
      display_->ProgressBar = bar;
      display_->ProgressbarForeground =
          &bar.addChild("Foreground").addComponent<engine::ui::Image>();
      engine::Object& error = ui.addChild("StartupError");
      display_->StartupError = error;
      display_->StartupErrorText = &error.addChild("Text").addComponent<engine::ui::Text>();
      w.createObject("Analitycs").addComponent<Analitycs>();
      if (extra_) extra_(w);
    });
    scenes.add("intro", [this](engine::World& w) {
      ++introLoads_;
      w.createObject("Intro");
    });
    world->setScenes(std::move(scenes));
    recorder_ = ZarvexAPI::InitializationProgressEvent.connect(
        [this](const InitializationProgressEventArgs& args) {
          progress_.push_back({args.Progress, world->time().time()});
          if (std::fabs(args.Progress - 1.0f) < 1e-6f) recorder_.disconnect();
        });
    initializedSubscription_ = ZarvexAPI::InitializedEvent.connect([this] { ++initialized_; });
    ASSERT_TRUE(world->openScene(0));
  }
  bool introLoaded() const { return world->activeSceneIndex() == 1; }
  std::vector<float> values() const {
    std::vector<float> out;
    for (const Progress& p : progress_) out.push_back(p.value);
    return out;
  }
  double timeOf(float value) const {
    for (const Progress& p : progress_)
      if (p.value == value) return p.time;
    return -1.0;
  }
  void tap() {
    world->input().scriptedSource()->touchDown(0, {100.0f, 100.0f});
    world->input().scriptedSource()->touchUp(0);
  }
  // The session and the gamepad event queued by the end of the start-up, once.
  void expectSessionAndGamepad() {
    ASSERT_TRUE(ZarvexAPIEvents::Instance);
    const auto& queued = ZarvexAPIEvents::Instance->EventBatchList;
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].eventType, EventType::SessionStart);
    EXPECT_EQ(queued[1].eventType, EventType::Gamepad);
    EXPECT_EQ(queued[1].param[0], "No");
    EXPECT_EQ(initialized_, 1);
    EXPECT_EQ(introLoads_, 1);
  }

  std::unique_ptr<AdsService> ads_;
  std::function<void(engine::World&)> extra_;
  ZarvexAPI* api_ = nullptr;
  ZarvexAPIEvents* events_ = nullptr;
  ZarvexStartSceneUI* display_ = nullptr;
  std::vector<Progress> progress_;
  Notification<const InitializationProgressEventArgs&>::Connection recorder_;
  Notification<>::Connection initializedSubscription_;
  int initialized_ = 0;
  int introLoads_ = 0;
};

// An ad that initializes in 0.5 s and loads in 1 s, well inside the thirty-second wait. Tests vary
// the showing time or spoil one step of this script.
AdsScript adAvailable(double showSeconds = 3.0) {
  AdsScript script;
  script.initializeSeconds = 0.5;
  script.defaultUnit.loadSeconds = 1.0;
  script.defaultUnit.showSeconds = showSeconds;
  return script;
}

TEST_F(StartupAdsTest, TheAdDrivesTheProgressAndTheClientMovesOnOnceItHasClosed) {
  start(adAvailable());
  std::optional<double> showAddAt;
  ASSERT_TRUE(runUntil([&] {
    // Sampled once per check, so the time noted is that of the first check that saw showAdd set,
    // up to a frame after the change.
    if (!showAddAt && api_ && api_->showAdd) showAddAt = world->time().time();
    return introLoaded();
  }));
  EXPECT_TRUE(ZarvexAPI::NetworkAvailable);
  // The client reports 0.1 and 1.0 itself. 0.3 comes once the ads are initialized and 0.7 once the
  // ad is loaded, as the failure cases below show by losing them one at a time.
  EXPECT_THAT(values(), ElementsAre(0.1f, 0.3f, 0.7f, 1.0f));
  ASSERT_TRUE(showAddAt);
  // The show request comes 0.1 s after the 0.7 report. With frames of 1/60 s it can be seen up to
  // one frame later, so the gap lies between 0.1 and about 0.117 s, with 1e-6 for rounding.
  EXPECT_GE(*showAddAt - timeOf(0.7f), 0.1 - 1e-6);
  EXPECT_LE(*showAddAt - timeOf(0.7f), 0.1 + 1.0 / 60.0 + 1e-6);
  EXPECT_NEAR(timeOf(1.0f) - *showAddAt, 3.0, 2.0 / 60.0) << "the ad ran its length";
  expectSessionAndGamepad();
  EXPECT_TRUE(log_.contains("Ads initialization complete."));
  EXPECT_TRUE(log_.contains("Loading Ad: Interstitial_Android"));
  EXPECT_TRUE(log_.contains("Showing Ad: Interstitial_Android"));
  EXPECT_TRUE(log_.contains("API Initialized, starting GA"));
  EXPECT_EQ(ads_->gameId(), "1234567");
  EXPECT_TRUE(ads_->testMode());
  // A few frames more, to show that the intro is not loaded again after the first time.
  runFrames(5);
  EXPECT_EQ(introLoads_, 1);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

// Reads the display's bar after the display has taken each progress (it subscribed first).
class FillObserver final : public engine::ComponentBase<FillObserver> {
 public:
  FillObserver() = default;
  // A copy has the settings and starts unsubscribed.
  FillObserver(const FillObserver& other)
      : ComponentBase(other), display(other.display), fills(other.fills),
        subscribers(other.subscribers) {}

  // All three pointers are filled in by the test while the scene is built, because the callback
  // uses them without a null check.
  ZarvexStartSceneUI* display = nullptr;
  std::vector<float>* fills = nullptr;
  std::vector<std::size_t>* subscribers = nullptr;

 protected:
  void onStart() override {
    subscription_ = ZarvexAPI::InitializationProgressEvent.connect([this](const auto&) {
      fills->push_back(display->ProgressbarForeground->fillAmount());
      subscribers->push_back(ZarvexAPI::InitializationProgressEvent.subscriberCount());
    });
  }
  void onDestroy() override { subscription_.disconnect(); }

 private:
  Notification<const InitializationProgressEventArgs&>::Connection subscription_;
};

TEST_F(StartupAdsTest, TheProgressDisplayShowsEachStepAndLeavesAtOne) {
  std::vector<float> fills;
  std::vector<std::size_t> subscribers;
  extra_ = [&](engine::World& w) {
    auto& observer = w.createObject("Observer").addComponent<FillObserver>();
    observer.display = display_;
    observer.fills = &fills;
    observer.subscribers = &subscribers;
  };
  start(adAvailable());
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  // The observer stays subscribed after 1.0 and so hears both reports of it, where the test's own
  // recorder keeps only the first.
  EXPECT_THAT(fills, ElementsAre(0.1f, 0.3f, 0.7f, 1.0f, 1.0f));
  // The test's recorder, the display and the observer; the first two leave at 1.0.
  EXPECT_THAT(subscribers, ElementsAre(3u, 3u, 3u, 1u, 1u));
}
TEST_F(StartupAdsTest, ASkippedAdEndsTheStartUpTheSameWay) {
  // The ad would run 20 s. After 30 frames, half a second, it is tapped, and the intro must follow
  // within 10 frames, about 0.17 s. With some 19 s of the ad left, only the skip can explain that.
  start(adAvailable(20.0));
  ASSERT_TRUE(runUntil([&] { return ads_->isShowing(); }));
  runFrames(30);
  tap();
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 10));
  EXPECT_THAT(values(), ElementsAre(0.1f, 0.3f, 0.7f, 1.0f));
  expectSessionAndGamepad();
}

// The parameter is true for an ads service that exists but reports itself unsupported, and false
// for a device with no ads service.
class WithoutAds : public StartupAdsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WithoutAds, TheIntroFollowsByTheThirtySecondRule) {
  std::optional<AdsScript> script;
  if (GetParam()) {
    script.emplace();
    script->supported = false;
  }
  start(script);
  ASSERT_TRUE(runUntil([&] { return !progress_.empty(); }));
  // The thirty seconds are measured from the client's first report, not from the opening of the
  // scene, so the time the ping takes does not count.
  const double waitBegan = timeOf(0.1f);
  // 30 s are 1800 frames, so the limit of 2500 leaves room for the wait without hiding a much
  // longer one.
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 2500));
  EXPECT_NEAR(world->time().time() - waitBegan, 30.0, 2.0 / 60.0);
  EXPECT_THAT(values(), ElementsAre(0.1f, 1.0f)) << "only the client's own reports";
  expectSessionAndGamepad();
  if (ads_) {
    EXPECT_TRUE(ads_->requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Startup, WithoutAds, ::testing::Values(true, false), [](const auto& info) {
  return std::string(info.param ? "Unsupported" : "NoAdsService");
});

// The ad lasts 45 s. The wait began before the ad was shown, so 35 s into the showing the
// thirty-second limit has certainly passed, yet the intro must not have loaded. It follows when
// the ad closes, within two frames of 45 s.
TEST_F(StartupAdsTest, AnAdStillShowingAfterThirtySecondsKeepsTheWaitGoing) {
  start(adAvailable(45.0));
  ASSERT_TRUE(runUntil([&] { return ads_->isShowing(); }));
  const double showBegan = world->time().time();
  ASSERT_TRUE(runUntil([&] { return world->time().time() - showBegan > 35.0; }, 2500));
  EXPECT_FALSE(introLoaded());
  EXPECT_TRUE(api_->showAdd);
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 1000));
  EXPECT_NEAR(world->time().time() - showBegan, 45.0, 2.0 / 60.0);
  expectSessionAndGamepad();
}

// One way for the ad to fail: script spoils a single step of an otherwise good ad, progress lists
// the reports still expected, and line is the text that must be logged.
struct FailureCase {
  const char* name;
  void (*script)(AdsScript&);
  std::vector<float> progress;
  const char* line;
};

class AdFailures : public StartupAdsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdFailures, AreLoggedAndEndTheAdStep) {
  AdsScript script = adAvailable();
  GetParam().script(script);
  start(script);
  // 1000 frames are under 17 s, less than the thirty-second wait, so passing here means the
  // failure itself ended the ad step and not the time limit.
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }, 1000));
  EXPECT_EQ(values(), GetParam().progress);
  EXPECT_TRUE(log_.contains(GetParam().line));
  expectSessionAndGamepad();
}

// The later the failure, the more reports come before 1.0: failed initialization loses 0.3 and
// 0.7, failed loading loses 0.7, and failed showing loses none.
INSTANTIATE_TEST_SUITE_P(
    Startup, AdFailures,
    ::testing::Values(
        FailureCase{"Initialisation",
                    [](AdsScript& s) {
                      s.initializationError = bindings::ads::InitializationError::InternalError;
                    },
                    {0.1f, 1.0f},
                    "Ads initialization failed: INTERNAL_ERROR - Initialization failed"},
        FailureCase{"Loading",
                    [](AdsScript& s) { s.defaultUnit.filled = false; },
                    {0.1f, 0.3f, 1.0f},
                    "Error loading Ad Unit: Interstitial_Android - NO_FILL - No fill for this ad "
                    "unit"},
        FailureCase{"Showing",
                    [](AdsScript& s) {
                      s.defaultUnit.showError = bindings::ads::ShowError::VideoPlayerError;
                    },
                    {0.1f, 0.3f, 0.7f, 1.0f},
                    "Error showing Ad Unit Interstitial_Android: VIDEO_PLAYER_ERROR - The ad "
                    "could not be shown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupAdsTest, OnAnIPhoneTheIosUnitIsUsed) {
  engine::DeviceProfile profile;
  profile.platform = engine::Platform::IPhone;
  start(adAvailable(), profile);
  ASSERT_TRUE(runUntil([&] { return introLoaded(); }));
  EXPECT_TRUE(log_.contains("Showing Ad: Interstitial_iOS"));
}

TEST_F(StartupAdsTest, APingFailureAnswerIsShownAsALocalizedMessageWithItsCode) {
  // Only the ping path is made to fail, so the texts can still be fetched and the message can be
  // localized.
  service_->setFault({.kind = service::FaultKind::ServerError,
                      .pathPrefix = "/v3/_ping",
                      .message = "ServiceUnavailable"});
  start(adAvailable());
  ASSERT_TRUE(runUntil([&] { return display_->startupStopped(); }));
  // The stop can come before the texts have arrived, so the displayed message is compared only
  // once its key exists.
  ASSERT_TRUE(runUntil([&] { return ZarvexLocalization::Exists("start_error_http"); }));
  EXPECT_FALSE(display_->ProgressBar->activeSelf());
  EXPECT_TRUE(display_->StartupError->activeSelf());
  EXPECT_EQ(display_->StartupErrorText->text(),
            "Could not reach the service.\nPlease try again later.\n(ServiceUnavailable)");
  // 2400 frames are 40 s, longer than the thirty-second wait, so the start-up has really stopped
  // and is not just waiting.
  runFrames(40 * 60);
  EXPECT_FALSE(introLoaded());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(StartupAdsTest, APingThatGetsNoAnswerShowsNoMessageAndTheStartUpGoesOn) {
  service_->setFault({.kind = service::FaultKind::Refuse});
  start(adAvailable());
  bool stopped = false;
  ASSERT_TRUE(runUntil(
      [&] {
        // The display goes with the start scene.
        if (introLoaded()) return true;
        // Collected while the display exists, because it can no longer be asked once the intro has
        // loaded. A stop in an earlier check stays recorded.
        stopped = stopped || display_->startupStopped();
        return false;
      },
      2500));
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  // The ad reports every step although the client has no network, since the scripted ads service
  // does not depend on the reference service.
  EXPECT_THAT(values(), ElementsAre(0.1f, 0.3f, 0.7f, 1.0f));
  EXPECT_FALSE(stopped);
}

}  // namespace
}  // namespace menu_test
