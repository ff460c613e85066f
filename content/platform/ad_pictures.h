#pragma once
// The ads' full-screen pictures, registered where the ads service stand-in finds a unit's
// picture: the Texture2D resource "Ads/" + ad unit (bindings/ads/ads_service.h), one for each unit
// of the start-up ad and of the ads scene's rewarded ad, on both mobile platforms. Registering
// again replaces them. Main thread.

#include <array>
#include <string_view>

#include "engine/world.h"

namespace content {

inline constexpr std::array<std::string_view, 4> kAdUnits{
    "Interstitial_Android", "Interstitial_iOS", "Rewarded_Android", "Rewarded_iOS"};
// Pixels of each picture (16:9, scaled to cover the screen).
inline constexpr int kAdPictureWidth = 640;
inline constexpr int kAdPictureHeight = 360;

void registerAdPictures(engine::World& world);

}  // namespace content
