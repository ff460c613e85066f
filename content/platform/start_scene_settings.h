#pragma once
// The start scene's values that the system leaves to its scene: the usage events' batching, the
// application's name in the installation record and the ads service's identifiers of the app.

namespace content {

struct StartSceneSettings {
  // Events in memory at which they are written to a batch file.
  int maxEventBatchSize = 20;
  // Seconds between two looks into the events cache.
  float eventBatchSendRate = 10.0f;
  const char* applicationName = "Zarvex VR";
  // The app's identifiers at the ads service (the stand-in accepts any that is not empty).
  const char* androidGameId = "4581231";
  const char* iosGameId = "4581230";
  bool adsTestMode = true;
  // The progress bar: size in canvas units of a screen 720 high, and its colours.
  float barWidth = 640.0f;
  float barHeight = 24.0f;
};

inline constexpr StartSceneSettings kStartSceneSettings{};

}  // namespace content
