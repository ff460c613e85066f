#pragma once
// AdsInitializer: the start scene's ads initializer. The platform services client's start-up
// calls InitializeAds once its ping has ended (StartupAdsInitializer); when the ads service is
// there, supported and not yet initialised, it is initialised with the app's identifier, and once
// it is ready the start-up ad (`interstitialAd`) is loaded, with progress 0.3 reported to the
// client; a failed initialisation reports 1.0. Otherwise nothing happens and the client's own
// 30-second rule ends the wait.
//
// The listener calls come from the ads service between frames (bindings/ads/ads_service.h).

#include <string>

#include "bindings/ads/ads_service.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "platform/startup_ads_initializer.h"

class InterstitialAd;

class AdsInitializer final : public engine::ComponentBase<AdsInitializer>,
                             public StartupAdsInitializer,
                             public bindings::ads::InitializationListener {
 public:
  // The app's identifiers at the ads service; scene settings.
  std::string _androidGameId;
  std::string _iOSGameId;
  bool _testMode = true;
  // Required: the start-up ad.
  engine::Ref<InterstitialAd> interstitialAd;
  // The identifier actually used, set by InitializeAds.
  std::string _gameId;

  void InitializeAds() override;

  // Logs "Ads initialization complete.", reports 0.3 and loads the start-up ad.
  void onInitializationComplete() override;
  // Logs "Ads initialization failed: <error> - <message>" and reports 1.0.
  void onInitializationFailed(bindings::ads::InitializationError error,
                              const std::string& message) override;

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(interstitialAd); }
};
