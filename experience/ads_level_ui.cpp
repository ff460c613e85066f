/*
 * Chooses at start between the loader routine and leaving the scene at once; both paths use the
 * menu object found first, which the routine hides and LoadGameScene shows again.
 */
#include "experience/ads_level_ui.h"

#include "bindings/ads/ads_service.h"
#include "engine/log.h"
#include "engine/world.h"
#include "experience/rewarded_ads.h"
#include "platform/platform_menu_root.h"

void AdsLevelUI::remapReferences(const engine::ReferenceMap& map) {
  map.remap(ads);
  map.remap(loader);
  map.remap(fuiBase);
}

void AdsLevelUI::onStart() {
  // Clears any value set earlier, so a scene without a menu leaves none.
  fuiBase = nullptr;
  world().visitObjects(engine::Inactive::Exclude, [this](const engine::Object& o) {
    for (const auto& c : o.components()) {
      if (dynamic_cast<const PlatformMenuRoot*>(c.get())) {
        fuiBase = &c->object();
        // False ends the walk, so the first match in depth-first order wins.
        return false;
      }
    }
    return true;
  });
  const bindings::ads::AdsService* service = bindings::ads::AdsService::of(world());
  if (service && service->isInitialized()) {
    startRoutine(LoaderAnim());
  } else {
    LoadGameScene();
  }
}

engine::Routine AdsLevelUI::LoaderAnim() {
  if (engine::Object* menu = fuiBase.get()) menu->setActive(false);
  RewardedAds* ad = ads.get();
  if (!ad) {
    engine::log::error("AdsLevelUI: no ads component to load the ad with");
    co_return;
  }
  ad->LoadAd();
  float timer = 0.0f;
  // With loadTime 10, a timer of 2.5 fills 0.25. A loadTime of zero or less skips the loop, and
  // with it the division.
  while (timer < loadTime) {
    if (engine::ui::Image* image = loader.get()) image->setFillAmount(timer / loadTime);
    co_await engine::waitEndOfFrame();
    timer += world().time().deltaTime();
  }
  // The reference is read afresh on each test, since the ads component may go away during the
  // wait.
  co_await engine::waitUntil([this] {
    RewardedAds* a = ads.get();
    return a && a->adsLoaded;
  });
  ads->ShowAd();
}

void AdsLevelUI::LoadGameScene() {
  if (engine::Object* menu = fuiBase.get()) menu->setActive(true);
  // Only a request, carried out at the end of the frame: from index 3 it asks for 2.
  world().loadScene(world().activeSceneIndex() - 1);
}
