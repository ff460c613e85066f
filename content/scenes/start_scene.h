#pragma once
// The start scene (build index 0): the platform services client (ZarvexAPI and ZarvexAPIEvents,
// which stay for the whole run), the start-up progress bar (ZarvexStartSceneUI) on a
// screen-overlay canvas, the ads initializer with the start-up ad (AdsInitializer,
// InterstitialAd) and Analitycs. The client pings the service and, once the ad has closed (or
// 30 s have passed with none on screen), opens the session and loads the intro. The client's
// identity (ClientID, clientSecret) is the app's to set after the scene is built. Values the
// system leaves to the scene are in content/platform/start_scene_settings.h.

#include "content/scenes/content_options.h"
#include "engine/world.h"

namespace content {

void buildStartScene(engine::World& world, const ContentOptions& options);

}  // namespace content
