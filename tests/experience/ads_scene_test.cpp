// The ads scene: the loader (AdsLevelUI) and the rewarded ad (RewardedAds) against the ads
// service stand-in, on a stepped clock of 60 frames a second. The scene is build index 3, so
// going back to the game means index 2.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bindings/ads/ads_service.h"
#include "engine/log.h"
#include "engine/ui/image.h"
#include "engine/world.h"
#include "experience/ads_level_ui.h"
#include "experience/rewarded_ads.h"
#include "platform/platform_menu_root.h"

namespace {

using bindings::ads::AdsRequest;
using bindings::ads::AdsScript;
using bindings::ads::AdsService;
using bindings::ads::LoadError;
using bindings::ads::ShowCompletionState;

// Stands in for the platform menu's root: it only has to be found.
class MenuRoot final : public engine::ComponentBase<MenuRoot>, public PlatformMenuRoot {};

// Initialises the ads service from the first scene, as the start-up does.
class Starter final : public engine::ComponentBase<Starter>,
                      public bindings::ads::InitializationListener {
 public:
  // The callbacks are empty because enterAdsScene polls isInitialized() instead of waiting to be
  // told.
  void onInitializationComplete() override {}
  void onInitializationFailed(bindings::ads::InitializationError, const std::string&) override {}
};

// These indices follow from the order of the scenes.add calls in the fixture's constructor: start
// is 0, intro 1, cabin 2, ads 3. Reordering those calls means changing these.
constexpr int kAdsScene = 3;
constexpr int kCabin = 2;

class AdsSceneTest : public ::testing::Test {
 protected:
  // Only registers the builders. The start builder reads withMenu_ when the scene is opened, not
  // here, so a test can still set it before calling enterAdsScene.
  AdsSceneTest() {
    engine::SceneList scenes;
    scenes.add("start", [this](engine::World& w) {
      starter_ = &w.createObject("Ads").addComponent<Starter>();
      if (withMenu_) {
        engine::Object& menu = w.createObject("ZarvexUI_Coned");
        menu.addComponent<MenuRoot>();
        // The menu is made in the start scene but is needed in the ads scene and again in the
        // cabin, so it has to outlive two scene changes.
        w.keepAcrossScenes(menu);
        menu_ = menu;
      }
    });
    scenes.add("intro", [](engine::World& w) { w.createObject("Intro"); });
    scenes.add("cabin", [](engine::World& w) { w.createObject("Cabin"); });
    scenes.add("ads", [this](engine::World& w) {
      engine::Object& root = w.createObject("AdsUI");
      ui_ = &root.addComponent<AdsLevelUI>();
      rewarded_ = &root.addComponent<RewardedAds>();
      // The two components refer to each other, so both must exist before either link is set.
      ui_->ads = rewarded_;
      rewarded_->adsUI = ui_;
      ui_->loader = &root.addChild("Loader").addComponent<engine::ui::Image>();
    });
    world_.setScenes(std::move(scenes));
  }

  // The start scene, the ads service initialised from it (when asked), then the ads scene, whose
  // first frame is the next one run.
  void enterAdsScene(bool initialise, AdsScript script = {}) {
    // The start scene must be open first, since building it sets starter_, which initialize takes
    // as its listener.
    ASSERT_TRUE(world_.openScene(0));
    service_ = std::make_unique<AdsService>(world_, std::move(script));
    if (initialise) {
      service_->initialize("1234567", true, *starter_);
      // Gives initialisation at most 60 frames, one second on the stepped clock, so a service that
      // never gets ready fails the assertion below rather than hanging.
      for (int i = 0; i < 60 && !service_->isInitialized(); ++i) world_.runFrame();
      ASSERT_TRUE(service_->isInitialized());
    }
    // The change of scene takes effect during the next frame, so one frame is run before the
    // active index is checked.
    world_.loadScene(kAdsScene);
    world_.runFrame();
    ASSERT_EQ(world_.activeSceneIndex(), kAdsScene);
    // The number the next frame will have. In a loop that starts right after this, pass j runs
    // frame firstFrame_ + j.
    firstFrame_ = world_.time().frameCount() + 1;
  }
  float fill() const { return ui_->loader->fillAmount(); }
  std::int64_t frame() const { return world_.time().frameCount(); }
  // The frame of the last request of that kind, or -1.
  std::int64_t lastRequest(AdsRequest::Kind kind) const {
    // Later matches overwrite earlier ones, and -1 stays when there was no request of that kind,
    // which lets a test assert that nothing was shown.
    std::int64_t at = -1;
    for (const auto& r : service_->requests())
      if (r.kind == kind) at = r.frame;
    return at;
  }

  engine::LogCapture log_;
  engine::World world_;
  // Declared after world_, which it is constructed with, so it is destroyed before the world.
  std::unique_ptr<AdsService> service_;
  bool withMenu_ = false;
  Starter* starter_ = nullptr;
  engine::Ref<engine::Object> menu_;
  // Null until the ads scene is built; the tests read both pointers only while that scene is
  // active.
  AdsLevelUI* ui_ = nullptr;
  RewardedAds* rewarded_ = nullptr;
  std::int64_t firstFrame_ = 0;
};

class NotInitialised : public AdsSceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NotInitialised, RequestsTheCabinInTheFrameTheSceneBecomesActive) {
  enterAdsScene(false);
  // True keeps a service that was never initialised, false removes it altogether. Both must give
  // the same log line and the same return to the cabin.
  if (!GetParam()) service_.reset();
  world_.runFrame();
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  EXPECT_TRUE(log_.contains("Advertisement is Initialized False"));
  EXPECT_FALSE(log_.contains("Loading Ad: Rewarded_Android"));
}

INSTANTIATE_TEST_SUITE_P(AdsScene, NotInitialised, ::testing::Values(true, false),
                         [](const auto& info) {
                           return std::string(info.param ? "ServiceThere" : "NoService");
                         });

TEST_F(AdsSceneTest, TheLoaderFillsOverTenSecondsAndTheLoadedAdShowsInTheFrameAfter) {
  AdsScript script;
  script.defaultUnit.loadSeconds = 1.0;
  enterAdsScene(true, script);
  EXPECT_EQ(log_.count("Advertisement is Initialized True"), 1u);
  // Stops ten frames short of the 600 that fill the loader, at 590/600 or about 0.983. The
  // tolerance is roughly an eighth of one frame's step (1/600), so being a single frame early or
  // late fails.
  for (int j = 0; j < 590; ++j) {
    world_.runFrame();
    ASSERT_NEAR(fill(), static_cast<float>(j + 1) / 600.0f, 2e-4f) << "frame " << j;
  }
  EXPECT_TRUE(rewarded_->adsLoaded);
  // As this is the last load request, it also shows that no second one followed the first frame's.
  EXPECT_EQ(lastRequest(AdsRequest::Kind::Load), firstFrame_);
  // The ad has been ready for almost nine seconds by now, yet it must wait for the loader.
  EXPECT_EQ(lastRequest(AdsRequest::Kind::Show), -1);
  world_.runFrames(20);
  const std::int64_t shown = lastRequest(AdsRequest::Kind::Show);
  // A window of one frame either way, because 600 added steps of 1/60 s need not come to exactly
  // ten seconds.
  EXPECT_GE(shown - firstFrame_, 599);
  EXPECT_LE(shown - firstFrame_, 601);
  EXPECT_LT(fill(), 1.0f);
  EXPECT_TRUE(log_.contains("Loading Ad: Rewarded_Android"));
  EXPECT_TRUE(log_.contains("Ad Loaded: Rewarded_Android"));
  EXPECT_EQ(world_.activeSceneIndex(), kAdsScene) << "the ad is on screen";
}

TEST_F(AdsSceneTest, AnAdLoadedAfterTheFillIsShownInTheFrameItArrives) {
  AdsScript script;
  // Two seconds longer than the fill, so the loader is done waiting before the ad arrives.
  script.defaultUnit.loadSeconds = 12.0;
  enterAdsScene(true, script);
  while (!rewarded_->adsLoaded && frame() < firstFrame_ + 900) world_.runFrame();
  ASSERT_TRUE(rewarded_->adsLoaded);
  // The loop stops after the very frame that set adsLoaded, so equality means the show was
  // requested within that frame.
  EXPECT_EQ(lastRequest(AdsRequest::Kind::Show), frame());
}

TEST_F(AdsSceneTest, ALoadFailureWhileTheLoaderFillsReturnsToTheCabinAtOnce) {
  AdsScript script;
  script.defaultUnit.loadSeconds = 3.0;
  script.defaultUnit.filled = false;
  enterAdsScene(true, script);
  while (world_.activeSceneIndex() == kAdsScene && frame() < firstFrame_ + 600) world_.runFrame();
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  // 3 s at 60 frames a second is 180 frames after the request in the first frame, with no extra
  // frame for the scene change.
  EXPECT_EQ(frame() - firstFrame_, 180);
  EXPECT_TRUE(
      log_.contains("Error loading Ad Unit Rewarded_Android: NO_FILL - No fill for this "
                    "ad unit"));
}

struct EndingCase {
  const char* name;
  bool skip;
  bool completionLine;
};

class Endings : public AdsSceneTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Endings, ReturnToTheCabinWithTheCompletionLineOnlyForACompletedAd) {
  AdsScript script;
  script.defaultUnit.loadSeconds = 0.5;
  script.defaultUnit.showSeconds = 5.0;
  enterAdsScene(true, script);
  while (!service_->isShowing() && frame() < firstFrame_ + 700) world_.runFrame();
  ASSERT_TRUE(service_->isShowing());
  if (GetParam().skip) {
    // One second into a five-second ad, so the tap ends it well before it could complete.
    world_.runFrames(60);
    world_.input().scriptedSource()->touchDown(0, {100.0f, 100.0f});
    world_.input().scriptedSource()->touchUp(0);
  }
  while (world_.activeSceneIndex() == kAdsScene && frame() < firstFrame_ + 1200) world_.runFrame();
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  // Compares for equality, so the skipped case also fails if the line does appear.
  EXPECT_EQ(log_.contains("Rewarded ad completed"), GetParam().completionLine);
}

INSTANTIATE_TEST_SUITE_P(AdsScene, Endings,
                         ::testing::Values(EndingCase{"Completed", false, true},
                                           EndingCase{"Skipped", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsSceneTest, AShowFailureReturnsToTheCabin) {
  AdsScript script;
  script.defaultUnit.loadSeconds = 0.5;
  script.defaultUnit.showError = bindings::ads::ShowError::VideoPlayerError;
  script.defaultUnit.showSeconds = 0.0;
  enterAdsScene(true, script);
  // 600 frames for the fill, then two for the failed show and the return.
  world_.runFrames(602);
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  EXPECT_TRUE(
      log_.contains("Error showing Ad Unit Rewarded_Android: VIDEO_PLAYER_ERROR - The ad "
                    "could not be shown"));
}

TEST_F(AdsSceneTest, AnAdThatNeverLoadsKeepsTheSceneWaitingWithTheLoaderAlmostFull) {
  AdsScript script;
  script.defaultUnit.loadSeconds = bindings::ads::kNever;
  enterAdsScene(true, script);
  // 3600 frames, a full minute, or six times the length of the fill.
  world_.runFrames(60 * 60);
  EXPECT_EQ(world_.activeSceneIndex(), kAdsScene);
  EXPECT_GT(fill(), 0.99f);
  EXPECT_LT(fill(), 1.0f);
  EXPECT_EQ(lastRequest(AdsRequest::Kind::Show), -1);
}

TEST_F(AdsSceneTest, TheMenuIsHiddenWhileTheAdRunsAndShownAgainAfter) {
  // Must come before enterAdsScene, which builds the start scene that reads it.
  withMenu_ = true;
  AdsScript script;
  script.defaultUnit.loadSeconds = 0.5;
  script.defaultUnit.showSeconds = 1.0;
  enterAdsScene(true, script);
  ASSERT_TRUE(menu_);
  world_.runFrame();
  EXPECT_EQ(ui_->fuiBase.get(), menu_.get());
  EXPECT_FALSE(menu_->activeSelf());
  while (world_.activeSceneIndex() == kAdsScene && frame() < firstFrame_ + 900) world_.runFrame();
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  ASSERT_TRUE(menu_);
  EXPECT_TRUE(menu_->activeSelf());
}

TEST_F(AdsSceneTest, CallbacksForOtherUnitsAndRepeatedOnesActAsThePartSays) {
  AdsScript script;
  // The service never reports a load of its own here, so the callbacks made by hand below are the
  // only ones.
  script.defaultUnit.loadSeconds = bindings::ads::kNever;
  enterAdsScene(true, script);
  world_.runFrame();
  rewarded_->onAdLoaded("Rewarded_iOS");
  EXPECT_TRUE(rewarded_->adsLoaded) << "a loaded ad of any unit counts";
  rewarded_->onShowComplete("Rewarded_iOS", ShowCompletionState::Completed);
  // Repeated before another frame runs, so the second call arrives while the first one's scene
  // change is still pending.
  rewarded_->onShowComplete("Rewarded_iOS", ShowCompletionState::Completed);
  world_.runFrame();
  EXPECT_EQ(world_.activeSceneIndex(), kCabin);
  EXPECT_FALSE(log_.contains("Rewarded ad completed")) << "the line is for the unit in use only";
  world_.runFrames(3);
  EXPECT_EQ(world_.activeSceneIndex(), kCabin) << "one load of the cabin";
}

}  // namespace
