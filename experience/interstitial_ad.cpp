/*
 * Loads and shows one ad unit through the ads service and turns the service's answers into
 * start-up progress. LoadAd passes this object as listener; a successful load schedules ShowAd by
 * name, and ShowAd passes the same object again for the show's callbacks. Completion and both
 * failure callbacks report 1.0. onCreate chooses the unit that both requests use, so it has to run
 * first.
 */
#include "experience/interstitial_ad.h"

#include <array>

#include "engine/log.h"
#include "engine/world.h"
#include "experience/startup_progress.h"
#include "platform/zarvex_api.h"

namespace {

constexpr std::string_view kWho = "InterstitialAd";
constexpr double kShowDelaySeconds = 0.1;

}  // namespace

std::span<const engine::NamedOperation> InterstitialAd::operations() const {
  // The name must match the string onAdLoaded gives to callLater. The array is static because the
  // returned span only points at it.
  static constexpr std::array kOperations{engine::operation<&InterstitialAd::ShowAd>("ShowAd")};
  return kOperations;
}

void InterstitialAd::onCreate() {
  _adUnitId =
      world().device().platform() == engine::Platform::IPhone ? _iOsAdUnitId : _androidAdUnitId;
}

void InterstitialAd::LoadAd() {
  engine::log::info("Loading Ad: " + _adUnitId);
  bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  if (!ads) {
    engine::log::error("InterstitialAd: there is no ads service to load " + _adUnitId);
    return;
  }
  ads->load(_adUnitId, *this);
}

void InterstitialAd::ShowAd() {
  engine::log::info("Showing Ad: " + _adUnitId);
  bindings::ads::AdsService* ads = bindings::ads::AdsService::of(world());
  if (!ads) {
    engine::log::error("InterstitialAd: there is no ads service to show " + _adUnitId);
    return;
  }
  ads->show(_adUnitId, *this);
  // The flag is set as soon as the show has been requested, without waiting for onShowStart.
  if (ZarvexAPI* api = ZarvexAPI::Instance.get()) {
    api->showAdd = true;
  } else {
    engine::log::error("InterstitialAd: no ZarvexAPI to tell that the ad is showing");
  }
}

void InterstitialAd::onAdLoaded(const std::string&) {
  reportStartupProgress(kWho, 0.7f);
  callLater("ShowAd", kShowDelaySeconds);
}

void InterstitialAd::onAdFailedToLoad(const std::string& adUnitId, bindings::ads::LoadError error,
                                      const std::string& message) {
  engine::log::info("Error loading Ad Unit: " + adUnitId + " - " +
                    std::string(bindings::ads::errorName(error)) + " - " + message);
  reportStartupProgress(kWho, 1.0f);
}

void InterstitialAd::onShowFailure(const std::string& adUnitId, bindings::ads::ShowError error,
                                   const std::string& message) {
  engine::log::info("Error showing Ad Unit " + adUnitId + ": " +
                    std::string(bindings::ads::errorName(error)) + " - " + message);
  reportStartupProgress(kWho, 1.0f);
}

void InterstitialAd::onShowStart(const std::string&) {}

void InterstitialAd::onShowClick(const std::string&) { engine::log::error("Add clicked"); }

// The completion state is ignored, so an ad that was not watched to the end finishes the start-up
// step as well.
void InterstitialAd::onShowComplete(const std::string&, bindings::ads::ShowCompletionState) {
  reportStartupProgress(kWho, 1.0f);
}
