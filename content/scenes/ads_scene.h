#pragma once
// The ads scene (build index 3), entered from the cabin after each film: on a screen-overlay
// canvas the waiting indicator (a ring filled radially), with AdsLevelUI, which fills it for
// `loadTime` seconds and then shows the rewarded ad of RewardedAds; when the ad is over, or
// failed, or the ads service is not initialised, the scene before it in build order (the cabin)
// is loaded. Values the system leaves to the scene are in content/platform/ads_scene_settings.h.

#include "content/scenes/content_options.h"
#include "engine/world.h"

namespace content {

void buildAdsScene(engine::World& world, const ContentOptions& options);

}  // namespace content
