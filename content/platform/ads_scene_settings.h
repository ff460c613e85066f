#pragma once
// The ads scene's values that the system leaves to its scene: how long the loader fills before
// the rewarded ad is shown, and the loader's size.

namespace content {

struct AdsSceneSettings {
  // Seconds of game clock.
  float loadTime = 10.0f;
  // The loader's side in canvas units of a screen 720 high, and its picture's pixels.
  float loaderSize = 160.0f;
  int loaderPictureSize = 256;
};

inline constexpr AdsSceneSettings kAdsSceneSettings{};

}  // namespace content
