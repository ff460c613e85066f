#pragma once
// RewardedAds: the ad of the ads scene. AdsLevelUI asks it to load the rewarded ad and shows it
// once its loader is full and `adsLoaded` is set; when the ad has finished (whatever its unit and
// completion state), or loading or showing failed, the user is sent back to the cabin through
// `adsUI`. No reward is granted.
//
// At creation it logs, at error level, "Advertisement is Initialized True" (or False). The
// listener calls come from the ads service between frames (bindings/ads/ads_service.h); a call
// for another unit is handled as one for the unit in use, except for the completion line, which
// is written only for the unit in use. Without an ads service in the world, LoadAd and ShowAd
// log an error and do nothing.

#include <string>

#include "bindings/ads/ads_service.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"

class AdsLevelUI;

class RewardedAds final : public engine::ComponentBase<RewardedAds>,
                          public bindings::ads::LoadListener,
                          public bindings::ads::ShowListener {
 public:
  std::string _androidAdUnitId = "Rewarded_Android";
  // The unit for the other mobile platform; not used.
  std::string _iOSAdUnitId = "Rewarded_iOS";
  // Set at creation: always the Android unit.
  std::string _adUnitId;
  // True once the ads service has reported a loaded ad; false at creation.
  bool adsLoaded = false;
  // Receives the return to the cabin.
  engine::Ref<AdsLevelUI> adsUI;

  // Logs "Loading Ad: <unit>" and asks the ads service to load the unit.
  void LoadAd();
  void ShowAd();

  void onAdLoaded(const std::string& adUnitId) override;
  void onAdFailedToLoad(const std::string& adUnitId, bindings::ads::LoadError error,
                        const std::string& message) override;
  void onShowFailure(const std::string& adUnitId, bindings::ads::ShowError error,
                     const std::string& message) override;
  void onShowStart(const std::string& adUnitId) override;
  void onShowClick(const std::string& adUnitId) override;
  // Logs "Rewarded ad completed" for a completed ad of the unit in use; then, in every case,
  // back to the cabin.
  void onShowComplete(const std::string& adUnitId,
                      bindings::ads::ShowCompletionState state) override;

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(adsUI); }

 protected:
  void onCreate() override;

 private:
  void backToGame();
};
