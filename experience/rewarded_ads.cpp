/*
 * Requests and shows a rewarded ad and returns to the game once it has closed or failed. LoadAd
 * and ShowAd pass this object to the ads service as listener, and the answers arrive in the
 * callbacks. Load failure, show failure and completion all meet in backToGame. A successful load
 * only sets adsLoaded, so ShowAd has to be called separately.
 */
#include "experience/rewarded_ads.h"

#include "engine/log.h"
#include "engine/world.h"
#include "experience/ads_level_ui.h"

void RewardedAds::onCreate() {
  const bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  // A missing service and one that is not yet initialized both log False; the null test comes
  // first so that isInitialized is not called without a service.
  engine::log::error(std::string("Advertisement is Initialized ") +
                     (ads && ads->isInitialized() ? "True" : "False"));
  adsLoaded = false;
  _adUnitId = _androidAdUnitId;
}

void RewardedAds::LoadAd() {
  engine::log::info("Loading Ad: " + _adUnitId);
  bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  if (!ads) {
    engine::log::error("RewardedAds: there is no ads service to load " + _adUnitId);
    return;
  }
  ads->load(_adUnitId, *this);
}

void RewardedAds::ShowAd() {
  bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  if (!ads) {
    engine::log::error("RewardedAds: there is no ads service to show " + _adUnitId);
    return;
  }
  ads->show(_adUnitId, *this);
}

void RewardedAds::onAdLoaded(const std::string& adUnitId) {
  engine::log::info("Ad Loaded: " + adUnitId);
  adsLoaded = true;
}

void RewardedAds::onAdFailedToLoad(const std::string& adUnitId, bindings::ads::LoadError error,
                                   const std::string& message) {
  engine::log::info("Error loading Ad Unit " + adUnitId + ": " +
                    std::string(bindings::ads::errorName(error)) + " - " + message);
  backToGame();
}

void RewardedAds::onShowFailure(const std::string& adUnitId, bindings::ads::ShowError error,
                                const std::string& message) {
  engine::log::info("Error showing Ad Unit " + adUnitId + ": " +
                    std::string(bindings::ads::errorName(error)) + " - " + message);
  backToGame();
}

void RewardedAds::onShowStart(const std::string&) {}

void RewardedAds::onShowClick(const std::string&) {}

void RewardedAds::onShowComplete(const std::string& adUnitId,
                                 bindings::ads::ShowCompletionState state) {
  // Unit and state decide only whether this line is logged; the return to the game follows in
  // either case.
  if (adUnitId == _adUnitId && state == bindings::ads::ShowCompletionState::Completed)
    engine::log::info("Rewarded ad completed");
  backToGame();
}

void RewardedAds::backToGame() {
  // The reference can be empty, in which case the error is logged and no scene is loaded.
  AdsLevelUI* ui = adsUI.get();
  if (!ui) {
    engine::log::error("RewardedAds: no adsUI to return to the game with");
    return;
  }
  ui->LoadGameScene();
}
