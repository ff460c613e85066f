#pragma once
// Where an eye's image goes on the screen (ChangeCameraEye's layout as a pure function): centred
// behind its lens when a viewer is chosen and the screen's physical size is plausible, else on
// its half of the screen.
//
// Screen sizes are pixels, the density pixels per inch, the lens distance millimetres between
// the lens centres (below 1: no viewer). Viewports are fractions of the screen from its
// lower-left corner. Any input may be absurd (0, negative, not finite); such a screen or
// viewer gives the half-screen layout, never a viewport with non-finite parts.

#include "engine/render/camera.h"

inline constexpr float kMinPhoneDiagonalInches = 3.9f;
inline constexpr float kMaxPhoneDiagonalInches = 7.1f;
inline constexpr float kMillimetresPerInch = 25.4f;

struct EyeLayoutInput {
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float dpi = 0.0f;
  float lensDistance = 0.0f;
  // The eye's viewport x at first activation: 0 for the left eye, 0.5 for the right.
  float initCameraRectXmin = 0.0f;
  // The engine's desktop editor swaps the eyes.
  bool desktopEditor = false;
};

// What becomes of the eye camera's local x position.
enum class EyeSidePosition {
  Restore,  // back to its recorded side offset (half-screen layout)
  Mirror,   // the recorded offset negated (desktop editor)
  Keep,     // left alone (lens-centred layout)
};

struct EyeLayout {
  engine::render::ViewportRect viewport;
  EyeSidePosition side = EyeSidePosition::Restore;
};

// The screen diagonal in inches: sqrt(W^2 + H^2) / dpi.
float screenDiagonalInches(float screenWidth, float screenHeight, float dpi);
EyeLayout computeEyeLayout(const EyeLayoutInput& input);
