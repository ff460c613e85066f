#pragma once
// InterstitialAd: the start-up ad of the start scene. Loaded once the ads service is ready
// (AdsInitializer), shown 0.1 s after it has loaded; every step is reported to the platform
// services client as start-up progress (0.7 loaded, 1.0 when it has closed or failed), and the
// client's showAdd is set while it shows, so the client's 30-second rule waits for it.
//
// The listener calls come from the ads service between frames (bindings/ads/ads_service.h).
// Units in the calls are not compared with the unit in use, and a repeated call repeats its
// step. Without an ads service in the world, LoadAd and ShowAd log an error and do nothing.

#include <span>
#include <string>

#include "bindings/ads/ads_service.h"
#include "engine/component.h"

class InterstitialAd final : public engine::ComponentBase<InterstitialAd>,
                             public bindings::ads::LoadListener,
                             public bindings::ads::ShowListener {
 public:
  std::string _androidAdUnitId = "Interstitial_Android";
  std::string _iOsAdUnitId = "Interstitial_iOS";
  // Set at creation: the iOS unit on iOS, else the Android one.
  std::string _adUnitId;

  // Logs "Loading Ad: <unit>" and asks the ads service to load the unit.
  void LoadAd();
  // Logs "Showing Ad: <unit>", asks the ads service to show it and sets ZarvexAPI's showAdd.
  void ShowAd();

  void onAdLoaded(const std::string& adUnitId) override;
  void onAdFailedToLoad(const std::string& adUnitId, bindings::ads::LoadError error,
                        const std::string& message) override;
  void onShowFailure(const std::string& adUnitId, bindings::ads::ShowError error,
                     const std::string& message) override;
  void onShowStart(const std::string& adUnitId) override;
  void onShowClick(const std::string& adUnitId) override;
  void onShowComplete(const std::string& adUnitId,
                      bindings::ads::ShowCompletionState state) override;

  std::span<const engine::NamedOperation> operations() const override;

 protected:
  void onCreate() override;
};
