// The start scene and the ads scene as content builds them (content/scenes), with the content's
// resources: the start-up runs to the intro through the ad, and the ads scene shows its ad after
// the loader and goes back to the cabin. The intro and the cabin are stand-ins here.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bindings/ads/ads_service.h"
#include "content/scenes/build_list.h"
#include "content/scenes/scene_resources.h"
#include "engine/ui/image.h"
#include "experience/ads_level_ui.h"
#include "platform/menu/zarvex_start_scene_ui.h"
#include "platform/zarvex_api.h"
#include "tests/platform/menu/support/service_world.h"

namespace menu_test {
namespace {

class ContentScenesTest : public ServiceWorldTest {
 protected:
  void TearDown() override {
    ads_.reset();
    ServiceWorldTest::TearDown();
  }
  // The content's start and ads scenes with stand-ins for the intro and the cabin.
  void install(bindings::ads::AdsScript script) {
    makeWorld();
    ads_ = std::make_unique<bindings::ads::AdsService>(*world, std::move(script));
    const engine::SceneList content = content::buildList();
    std::vector<engine::SceneEntry> entries;
    for (int i = 0; i < content.count(); ++i) entries.push_back(*content.at(i));
    const auto start = entries[content::kStartSceneIndex].build;
    entries[content::kStartSceneIndex].build = [this, start](engine::World& w) {
      start(w);
      for (ZarvexAPI* api : w.findAll<ZarvexAPI>(engine::Inactive::Include)) {
        api->ClientID = clientId;
        api->clientSecret = secret;
      }
    };
    entries[content::kIntroSceneIndex].build = [](engine::World& w) { w.createObject("Intro"); };
    entries[content::kCabinSceneIndex].build = [](engine::World& w) { w.createObject("Cabin"); };
    world->setScenes(engine::SceneList(std::move(entries)));
    content::registerSceneResources(*world);
  }

  std::unique_ptr<bindings::ads::AdsService> ads_;
};

TEST_F(ContentScenesTest, TheStartSceneRunsThroughItsAdToTheIntroAndTheAdsSceneBackToTheCabin) {
  bindings::ads::AdsScript script;
  script.defaultUnit.loadSeconds = 1.0;
  script.defaultUnit.showSeconds = 2.0;
  install(script);
  ASSERT_TRUE(world->openScene(content::kStartSceneIndex));
  ASSERT_NE(world->findFirst<ZarvexStartSceneUI>(), nullptr);
  bool interstitialShown = false;
  ASSERT_TRUE(runUntil([&] {
    interstitialShown = interstitialShown || ads_->showingUnit() == "Interstitial_Android";
    return world->activeSceneIndex() == content::kIntroSceneIndex;
  }));
  EXPECT_TRUE(interstitialShown);
  EXPECT_EQ(ads_->gameId(), "4581231");
  ASSERT_TRUE(ZarvexAPI::Instance) << "the client stays";

  world->loadScene(content::kAdsSceneIndex);
  world->runFrames(2);
  AdsLevelUI* ui = world->findFirst<AdsLevelUI>();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(ui->loader);
  EXPECT_EQ(ui->loadTime, 10.0f);
  bool rewardedShown = false;
  ASSERT_TRUE(runUntil(
      [&] {
        rewardedShown = rewardedShown || ads_->showingUnit() == "Rewarded_Android";
        return world->activeSceneIndex() == content::kCabinSceneIndex;
      },
      60 * 15));
  EXPECT_TRUE(rewardedShown);
  EXPECT_TRUE(world->resources().contains("Ads/Rewarded_Android")) << "its picture";
}

}  // namespace
}  // namespace menu_test
