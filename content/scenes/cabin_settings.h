#pragma once
// The cabin scene's settings, the values the system leaves to the scene, in one place: the
// switch's hold time, pause and lever angles, the sounds, the screens, the camera and render
// texture that feed the lamps, the lamp set, the tumbler and the room. Compile-time constants,
// so the conditions the components rely on are checked when the program is built.
//
// Lengths are world units (the viewer's head at the origin, facing +z), angles degrees, times
// seconds of game clock.

#include <array>

#include "content/tools/film_timeline.h"
#include "engine/layers.h"
#include "engine/math.h"

namespace content {

struct LampSetting {
  engine::Vec3 position{0.0f};
  engine::Color color{1.0f};
  float intensity = 1.0f;
  float range = 6.0f;
};

struct CabinSettings {
  // StartSwitchScript: two seconds of steady gaze start the film; the switch then waits for the
  // whole film and a little of its last picture before the ads scene comes.
  float timeToAction = 2.0f;
  float timeToPauseAction = static_cast<float>(kCabinFilmSeconds) + 2.0f;
  float onAngle = -35.0f;
  float offAngle = 35.0f;
  // The switch on the right wall, well away from straight ahead so it is not started by chance.
  engine::Vec3 switchPosition{2.42f, 0.0f, 1.8f};
  // The gaze target around the lever, in the lever's own units.
  engine::Vec3 switchTargetSize{0.12f, 0.32f, 0.26f};
  // The sounds themselves (the hum while the timer fills, the click of each start, the ads
  // sign's chime) are written by content/tools/scene_sounds.h. The film's sound comes from the
  // front screen, at full volume within this many metres of it.
  float filmSoundDistance = 3.0f;
  // The click's copy removes itself this long after it was made.
  float clickLifetime = 1.0f;

  // The film's two screens: in front and behind, 16:9.
  engine::Vec2 screenSize{3.2f, 1.8f};
  engine::Vec3 screenPosition{0.0f, 0.2f, 2.94f};
  engine::Vec3 secondScreenPosition{0.0f, 0.2f, -2.94f};
  // The layer only the screens are on, so the lamps' camera sees nothing but the film.
  int screenLayer = 8;

  // The camera that feeds the lamps (L_DynaCam) draws a small picture of the front screen,
  // which its field of view fills exactly, into a render texture of its own; the filter averages
  // it into `sampleTextureSize` square texels of `rt`. Before the film starts it sees its
  // background: the lamps' neutral grey.
  int filmCameraWidth = 64;
  int filmCameraHeight = 36;
  float filmCameraFieldOfView = 60.0f;
  engine::Color filmCameraBackground{0.5f, 0.5f, 0.5f, 1.0f};
  int sampleTextureSize = 8;

  // DynamicLightScript's lamps, one in each upper corner, and the one CabinFear watches.
  std::array<LampSetting, 4> filmLamps{{
      {{-2.0f, 1.0f, 2.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, 1.4f, 6.5f},
      {{2.0f, 1.0f, 2.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, 1.4f, 6.5f},
      {{-2.0f, 1.0f, -2.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, 1.4f, 6.5f},
      {{2.0f, 1.0f, -2.4f}, {0.5f, 0.5f, 0.5f, 1.0f}, 1.4f, 6.5f},
  }};
  int fearLamp = 0;
  // The room light the switch puts out while the film plays, and the pulsing warning lamp.
  LampSetting roomLight{{0.0f, 1.05f, 0.0f}, {1.0f, 0.94f, 0.82f, 1.0f}, 1.3f, 8.0f};
  LampSetting pulseLamp{{-2.3f, 1.0f, -2.8f}, {1.0f, 0.15f, 0.1f, 1.0f}, 1.0f, 2.5f};

  // The tumbler on the left wall and the gaze marker that works it.
  engine::Vec3 tumblerPosition{-2.36f, -0.25f, 1.6f};
  float tumblerRadius = 0.3f;
  float tumblerPressedAngle = -40.0f;
  double tumblerMotionSeconds = 0.3;
  float markerRadius = 0.03f;

  // The room: inner size, floor below and ceiling above the viewer's eyes.
  engine::Vec3 roomSize{5.0f, 2.5f, 6.0f};
  float floorHeight = -1.3f;
  float wallThickness = 0.1f;
};

inline constexpr CabinSettings kCabinSettings{};

static_assert(kCabinSettings.timeToAction > 0.0f, "the switch needs a hold time");
static_assert(kCabinSettings.timeToPauseAction >= kCabinFilmSeconds,
              "the ads scene must not come before the film is over");
static_assert(kCabinSettings.fearLamp >= 0 &&
              kCabinSettings.fearLamp < static_cast<int>(kCabinSettings.filmLamps.size()));
static_assert(kCabinSettings.screenLayer >= 0 && kCabinSettings.screenLayer < engine::kLayerCount);

}  // namespace content
