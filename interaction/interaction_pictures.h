#pragma once
// The interaction layer's pictures, drawn in code from CPU pixels (RGBA, white shapes on
// transparent, edges anti-aliased), so the build needs no image files:
//
//   progress ring   a white ring whose hole lets the scene through; filled radially from the top
//                   it grows clockwise like a clock hand (the gaze module's "VRprogressBar");
//   gaze pointer    a white dot with a dark rim, visible on light and dark panels alike;
//   move joystick   the wizard's default picture for axis steps: a stick on its base;
//   press key       the wizard's default picture for button steps: a round button, pressed;
//   check mark      the wizard's confirmation tick;
//   divider line    the overlay's line between the eye images;
//   setup button    the overlay's gear.
//
// Each call makes a new texture. Sizes are in texels, at least 1; main thread.

#include <memory>

#include "engine/render/texture_2d.h"

std::shared_ptr<engine::render::Texture2D> makeProgressRingPicture(int size = 128);
std::shared_ptr<engine::render::Texture2D> makeGazePointerPicture(int size = 32);
std::shared_ptr<engine::render::Texture2D> makeMoveJoystickPicture(int size = 128);
std::shared_ptr<engine::render::Texture2D> makePressKeyPicture(int size = 128);
std::shared_ptr<engine::render::Texture2D> makeCheckMarkPicture(int size = 64);
std::shared_ptr<engine::render::Texture2D> makeDividerLinePicture();
std::shared_ptr<engine::render::Texture2D> makeSetupButtonPicture(int size = 64);

// The ring's inner radius as a fraction of its outer radius.
inline constexpr float kProgressRingHole = 0.72f;
