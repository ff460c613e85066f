#pragma once
// The intro scene's settings, the values the system leaves to the scene, in one place. The
// timings of the intro (7 s, then 3 s; the time scale of 100) and the recorded flight belong to
// its components and tracks, not here.

#include "engine/math.h"

namespace content {

struct IntroSettings {
  // GameDisplayScript's colours: the fade quad in front of the camera goes from clear to opaque
  // black as `t` goes from 0 to 1, so the scene fades out before the calibration picture comes.
  engine::Color color1{0.0f, 0.0f, 0.0f, 0.0f};
  engine::Color color2{0.0f, 0.0f, 0.0f, 1.0f};
  // The generated calibration picture, pixels: one lens target per eye, side by side.
  int calibrationWidth = 1024;
  int calibrationHeight = 512;
  // The camera the tracks move.
  float cameraFieldOfView = 60.0f;
  engine::Color skyColor{0.09f, 0.11f, 0.16f, 1.0f};
  // Where the fade quad sits in front of the camera, world units (past the near plane).
  float fadeDistance = 0.35f;
};

inline constexpr IntroSettings kIntroSettings{};

static_assert(kIntroSettings.calibrationWidth > 0 && kIntroSettings.calibrationHeight > 0);

}  // namespace content
