/*
 * Starts the ads service with this component as listener; the outcome arrives later in one of the
 * two callbacks, which report progress and, on success, load the start-up ad.
 */
#include "experience/ads_initializer.h"

#include "engine/log.h"
#include "engine/world.h"
#include "experience/interstitial_ad.h"
#include "experience/startup_progress.h"

void AdsInitializer::InitializeAds() {
  // Set before the checks, so the identifier is recorded even when initialisation is skipped.
  _gameId = _androidGameId;
  bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  if (ads && !ads->isInitialized() && ads->isSupported())
    ads->initialize(_gameId, _testMode, *this);
}

void AdsInitializer::onInitializationComplete() {
  engine::log::info("Ads initialization complete.");
  // Reported ahead of the reference check, so 0.3 goes out even with no ad set.
  reportStartupProgress("AdsInitializer", 0.3f);
  InterstitialAd* ad = interstitialAd.get();
  if (!ad) {
    engine::log::error("AdsInitializer: no interstitialAd to load");
    return;
  }
  ad->LoadAd();
}

void AdsInitializer::onInitializationFailed(bindings::ads::InitializationError error,
                                            const std::string& message) {
  engine::log::info("Ads initialization failed: " + std::string(bindings::ads::errorName(error)) +
                    " - " + message);
  reportStartupProgress("AdsInitializer", 1.0f);
}
