// The ads service stand-in: answers on the scripted delays, only between frames; the refusals of
// the service; an ad on screen that ends by itself, by a tap or by a click script; listeners that
// are gone; and the service staying initialised across scenes.

#include "bindings/ads/ads_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings/ads/ad_screen.h"
#include "engine/log.h"
#include "engine/world.h"

namespace bindings::ads {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes every callback it gets as one line, with the frame it came in.
class Recorder final : public engine::ComponentBase<Recorder>,
                       public InitializationListener,
                       public LoadListener,
                       public ShowListener {
 public:
  // Not owned. It must be set before the first callback arrives, because note() dereferences it
  // without a check; makeListener() does so right after adding the component.
  std::vector<std::string>* calls = nullptr;

  void onInitializationComplete() override { note("initialized"); }
  void onInitializationFailed(InitializationError error, const std::string& message) override {
    note("initialization failed " + std::string(errorName(error)) + " " + message);
  }
  void onAdLoaded(const std::string& unit) override { note("loaded " + unit); }
  void onAdFailedToLoad(const std::string& unit, LoadError error, const std::string&) override {
    note("load failed " + unit + " " + std::string(errorName(error)));
  }
  void onShowFailure(const std::string& unit, ShowError error, const std::string&) override {
    note("show failed " + unit + " " + std::string(errorName(error)));
  }
  void onShowStart(const std::string& unit) override { note("show started " + unit); }
  void onShowClick(const std::string& unit) override { note("clicked " + unit); }
  void onShowComplete(const std::string& unit, ShowCompletionState state) override {
    note("show complete " + unit + " " + std::string(completionStateName(state)));
  }

 private:
  // Every callback ends up here, so one string fixes what came, in which order and in which frame,
  // for example "loaded U @15". The frame number is read when the callback runs, not when the
  // request was made.
  void note(const std::string& what) {
    calls->push_back(what + " @" + std::to_string(world().time().frameCount()));
  }
};

// Members are destroyed in reverse order of declaration, so service_ must stay last: it was built
// on world_ and has to go before it. The recorders write into calls_ through a pointer.
class AdsServiceTest : public ::testing::Test {
 protected:
  // 10 frames a second, so delays read as frame numbers.
  AdsServiceTest() : world_(std::make_unique<engine::SteppedClock>(0.1)) {
    engine::SceneList scenes;
    // The lambda runs on each opening of scene "one", so listener_ then points at the new scene's
    // recorder. Every recorder shares calls_, so the record carries on across scene changes.
    scenes.add("one", [this](engine::World& w) { listener_ = makeListener(w); });
    scenes.add("two", [](engine::World& w) { w.createObject("Other"); });
    world_.setScenes(std::move(scenes));
    EXPECT_TRUE(world_.openScene(0));
  }

  // The object belongs to the world, so the returned pointer is good only while its scene lives.
  // After a change to scene "two" it must not be used until scene "one" has been opened again.
  Recorder* makeListener(engine::World& w) {
    auto& r = w.createObject("Listener").addComponent<Recorder>();
    r.calls = &calls_;
    return &r;
  }
  // Call it once per test. A second call would build the new service while the old one still
  // exists, then destroy the old one and leave earlier references dangling.
  AdsService& service(AdsScript script = {}) {
    service_ = std::make_unique<AdsService>(world_, std::move(script));
    return *service_;
  }
  // Initialised at frame 5 with the default half second.
  void initialize(AdsService& ads) {
    // Five frames of 0.1 s make up the half second. The record is cleared afterwards, so a test
    // that starts here is at frame 5 with an empty list. A failed ASSERT leaves only this helper,
    // not the calling test.
    ads.initialize("1234567", true, *listener_);
    world_.runFrames(5);
    ASSERT_TRUE(ads.isInitialized());
    calls_.clear();
  }
  // Press and release are both queued before the next frame, so a test has to run a frame before
  // it can see the effect.
  void tap() {
    world_.input().scriptedSource()->touchDown(0, {10.0f, 10.0f});
    world_.input().scriptedSource()->touchUp(0);
  }
  engine::Object* adScreen() const { return world_.find("AdScreen"); }

  engine::LogCapture log_;
  engine::World world_;
  std::vector<std::string> calls_;
  Recorder* listener_ = nullptr;
  std::unique_ptr<AdsService> service_;
};

// Delays count from the request. The load asked for at frame 5 with 0.3 s is answered at 8. The
// show asked for at frame 8 starts at 9 but completes at 18, which is 8 plus ten frames, not 9
// plus ten.
TEST_F(AdsServiceTest, AnswersComeInThePollOfTheFrameWhoseRealTimeReachesTheDelay) {
  AdsScript script;
  script.defaultUnit.loadSeconds = 0.3;
  script.defaultUnit.showSeconds = 1.0;
  AdsService& ads = service(script);
  EXPECT_TRUE(ads.isSupported());
  EXPECT_FALSE(ads.isInitialized());
  ads.initialize("1234567", true, *listener_);
  EXPECT_THAT(calls_, IsEmpty()) << "never from inside the request";
  world_.runFrames(4);
  EXPECT_THAT(calls_, IsEmpty());
  world_.runFrame();
  EXPECT_THAT(calls_, ElementsAre("initialized @5"));
  EXPECT_EQ(ads.gameId(), "1234567");
  EXPECT_TRUE(ads.testMode());

  ads.load("Rewarded_Android", *listener_);
  world_.runFrames(3);
  EXPECT_TRUE(ads.isLoaded("Rewarded_Android"));
  ads.show("Rewarded_Android", *listener_);
  EXPECT_TRUE(ads.isShowing());
  EXPECT_FALSE(ads.isLoaded("Rewarded_Android")) << "an ad is shown once";
  world_.runFrames(11);
  EXPECT_FALSE(ads.isShowing());
  EXPECT_THAT(calls_, ElementsAre("initialized @5", "loaded Rewarded_Android @8",
                                  "show started Rewarded_Android @9",
                                  "show complete Rewarded_Android COMPLETED @18"));
  // One initialize, one load and one show.
  EXPECT_EQ(ads.requests().size(), 3u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

// One refused request. The name becomes the test's suffix, and expected is the callback line
// without its frame number.
struct RefusalCase {
  const char* name;
  bool initialized;
  const char* request;  // "load", "show", "show twice", "initialize"
  // Passed as the game identifier when the request is "initialize".
  const char* unit;
  const char* expected;
};

class Refusals : public AdsServiceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreAnsweredThroughTheListenerInTheNextPoll) {
  const RefusalCase& c = GetParam();
  AdsService& ads = service();
  if (c.initialized) initialize(ads);
  const std::string request = c.request;
  if (request == "load") ads.load(c.unit, *listener_);
  if (request == "show") ads.show(c.unit, *listener_);
  if (request == "initialize") ads.initialize(c.unit, false, *listener_);
  // The load is answered within these ten frames and then cleared from the record, so only the
  // answers to the two shows remain.
  if (request == "show twice") {
    ads.load(c.unit, *listener_);
    world_.runFrames(10);
    calls_.clear();
    ads.show(c.unit, *listener_);
    ads.show(c.unit, *listener_);
  }
  EXPECT_THAT(calls_, IsEmpty());
  world_.runFrame();
  ASSERT_FALSE(calls_.empty());
  // The last entry is compared because "show twice" gets two answers in this frame: the start of
  // the first show, then the refusal of the second. The frame suffix is cut off since it differs
  // between cases, being 1 without initialisation and 6 after it.
  EXPECT_EQ(calls_.back().substr(0, calls_.back().find(" @")), c.expected);
}

// The suffixes must be unique and made of letters, digits or underscores, as googletest requires.
// The double space in the empty unit's expected text is intended: the empty name sits between the
// two spaces.
INSTANTIATE_TEST_SUITE_P(
    Ads, Refusals,
    ::testing::Values(
        RefusalCase{"LoadBeforeInitialisation", false, "load", "U",
                    "load failed U INITIALIZE_FAILED"},
        RefusalCase{"ShowBeforeInitialisation", false, "show", "U",
                    "show failed U NOT_INITIALIZED"},
        RefusalCase{"ShowOfAnUnloadedUnit", true, "show", "U", "show failed U NOT_READY"},
        RefusalCase{"LoadOfAnEmptyUnit", true, "load", "", "load failed  INVALID_ARGUMENT"},
        RefusalCase{"SecondShowWhileOneRuns", true, "show twice", "U",
                    "show failed U ALREADY_SHOWING"},
        RefusalCase{"InitialisationWithoutIdentifier", false, "initialize", "",
                    "initialization failed INVALID_ARGUMENT The game identifier is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// This answer comes in the very next poll, at frame 1, without waiting out the half second.
TEST_F(AdsServiceTest, AnUnsupportedDeviceFailsInitialisation) {
  AdsScript script;
  script.supported = false;
  AdsService& ads = service(script);
  EXPECT_FALSE(ads.isSupported());
  ads.initialize("1234567", true, *listener_);
  world_.runFrame();
  EXPECT_THAT(calls_, ElementsAre("initialization failed INTERNAL_ERROR Ads are not supported on "
                                  "this device @1"));
  EXPECT_FALSE(ads.isInitialized());
}

// Units not named in the script, such as "Other", use the default unit's one second: asked for at
// frame 5, answered at 15. Answers due in the same frame come in the order of the requests.
TEST_F(AdsServiceTest, ScriptedLoadOutcomes) {
  AdsScript script;
  script.units["Empty"].filled = false;
  script.units["Broken"].loadError = LoadError::Timeout;
  script.units["Never"].loadSeconds = kNever;
  AdsService& ads = service(script);
  initialize(ads);
  for (const char* unit : {"Empty", "Broken", "Never", "Other"}) ads.load(unit, *listener_);
  // Sixty seconds, far beyond the default delay, to show that "Never" really gets no answer.
  world_.runFrames(600);
  EXPECT_THAT(calls_, ElementsAre("load failed Empty NO_FILL @15", "load failed Broken TIMEOUT @15",
                                  "loaded Other @15"));
  EXPECT_EQ(ads.pendingAnswers(), 1u) << "the load that is never answered stays pending";
}

// Unlike a refusal, a scripted failure takes the full initialisation delay and so arrives at frame
// 5.
TEST_F(AdsServiceTest, InitialisationFailureIsScripted) {
  AdsScript script;
  script.initializationError = InitializationError::AdBlockerDetected;
  AdsService& ads = service(script);
  ads.initialize("1234567", false, *listener_);
  world_.runFrames(5);
  EXPECT_THAT(calls_, ElementsAre("initialization failed AD_BLOCKER_DETECTED Initialization failed "
                                  "@5"));
  EXPECT_FALSE(ads.isInitialized());
}

TEST_F(AdsServiceTest, ATapSkipsASkippableAdAndTheScreenGoesWithTheShow) {
  AdsService& ads = service();
  initialize(ads);
  ads.load("U", *listener_);
  world_.runFrames(10);
  ads.show("U", *listener_);
  // The screen object exists as soon as show() returns, before any frame has run. ASSERT is needed
  // because the next line dereferences the pointer.
  ASSERT_NE(adScreen(), nullptr);
  EXPECT_NE(adScreen()->getComponent<AdScreen>(), nullptr);
  world_.runFrames(20);
  tap();
  world_.runFrame();
  EXPECT_FALSE(ads.isShowing());
  EXPECT_EQ(calls_.back(), "show complete U SKIPPED @36");
  // The show ends in frame 36, but its screen object can be relied on to be gone only after one
  // more frame.
  world_.runFrame();
  EXPECT_EQ(adScreen(), nullptr);
}

// The show is requested at frame 15, so the click at 1.0 s falls on 25 and the end at 3.0 s on 45.
// The tap made after frame 20 neither ends the ad nor adds a click of its own.
TEST_F(AdsServiceTest, ANonSkippableAdIgnoresTapsAndAClickIsReportedOnce) {
  AdsScript script;
  script.defaultUnit.skippable = false;
  script.defaultUnit.showSeconds = 3.0;
  script.defaultUnit.clickAtSeconds = 1.0;
  AdsService& ads = service(script);
  initialize(ads);
  ads.load("U", *listener_);
  world_.runFrames(10);
  ads.show("U", *listener_);
  world_.runFrames(5);
  tap();
  world_.runFrames(25);
  EXPECT_THAT(calls_, ElementsAre("loaded U @15", "show started U @16", "clicked U @25",
                                  "show complete U COMPLETED @45"));
}

// The show time is zero as well, so this also checks that the error wins over an immediate
// completion.
TEST_F(AdsServiceTest, AScriptedShowFailureNeverStartsTheAd) {
  AdsScript script;
  script.defaultUnit.showError = ShowError::VideoPlayerError;
  script.defaultUnit.showSeconds = 0.0;
  AdsService& ads = service(script);
  initialize(ads);
  ads.load("U", *listener_);
  world_.runFrames(10);
  ads.show("U", *listener_);
  EXPECT_FALSE(ads.isShowing());
  world_.runFrame();
  EXPECT_EQ(calls_.back(), "show failed U VIDEO_PLAYER_ERROR @16");
  EXPECT_EQ(adScreen(), nullptr);
}

// The show starts at frame 16 and the listener goes at the end of it. By frame 17 the ad has ended
// without a completion callback. The load of "V" would be due at 25, well inside the 30 frames
// that follow.
TEST_F(AdsServiceTest, AListenerThatIsGoneIsNeverCalledAndItsAdEnds) {
  AdsService& ads = service();
  initialize(ads);
  ads.load("U", *listener_);
  world_.runFrames(10);
  calls_.clear();
  ads.show("U", *listener_);
  ads.load("V", *listener_);
  // The listener goes at the end of the next frame, after that frame's poll.
  world_.loadScene(1);
  world_.runFrame();
  EXPECT_THAT(calls_, ElementsAre("show started U @16"));
  world_.runFrame();
  EXPECT_FALSE(ads.isShowing());
  world_.runFrames(30);
  EXPECT_THAT(calls_, ElementsAre("show started U @16")) << "nor is its load answered";
  EXPECT_EQ(adScreen(), nullptr);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

// Opening scene "one" again gives a new listener at frame 7. Its initialize call is answered at 8,
// the next poll, and not at 12 as a fresh half-second initialisation would be.
TEST_F(AdsServiceTest, TheServiceStaysInitialisedForTheRestOfTheRun) {
  AdsService& ads = service();
  initialize(ads);
  world_.loadScene(1);
  world_.runFrame();
  world_.loadScene(0);
  world_.runFrame();
  EXPECT_TRUE(ads.isInitialized());
  ads.initialize("1234567", true, *listener_);
  world_.runFrame();
  EXPECT_THAT(calls_, ElementsAre("initialized @8"));
}

// The refusal goes to the log and not to the listener, unlike the refusals above. Twenty frames
// outlast the one-second load, so a late callback would be counted.
TEST_F(AdsServiceTest, AListenerThatIsNoSceneComponentIsRefused) {
  struct Plain final : LoadListener {
    int calls = 0;
    void onAdLoaded(const std::string&) override { ++calls; }
    void onAdFailedToLoad(const std::string&, LoadError, const std::string&) override { ++calls; }
  } plain;
  AdsService& ads = service();
  initialize(ads);
  ads.load("U", plain);
  world_.runFrames(20);
  EXPECT_EQ(plain.calls, 0);
  EXPECT_TRUE(log_.contains("AdsService: load refused: the listener is not a scene component"));
}

// The service can be found through its world from construction until destruction. The inner block
// keeps the reference from being used after the reset.
TEST_F(AdsServiceTest, WithoutAServiceTheWorldHasNone) {
  EXPECT_EQ(AdsService::of(world_), nullptr);
  {
    AdsService& ads = service();
    EXPECT_EQ(AdsService::of(world_), &ads);
  }
  service_.reset();
  EXPECT_EQ(AdsService::of(world_), nullptr);
}

// Rounding up keeps "1" on screen until the time has run out: 4.01 gives 5 and 0.2 gives 1.
// Negative time is held at 0.
TEST(AdScreenCountdown, ShowsTheWholeSecondsLeftRoundedUp) {
  EXPECT_EQ(AdScreen::countdownText(5.0), "5");
  EXPECT_EQ(AdScreen::countdownText(4.01), "5");
  EXPECT_EQ(AdScreen::countdownText(0.2), "1");
  EXPECT_EQ(AdScreen::countdownText(0.0), "0");
  EXPECT_EQ(AdScreen::countdownText(-1.0), "0");
}

}  // namespace
}  // namespace bindings::ads
