#pragma once
// The Ling rig's distortion parameters as a pure function of the frame size and the radial
// coefficient: with W x H the full frame (both eyes) in pixels and K the coefficient, r is the
// half-diagonal of one eye's half of the frame, x = (W / 4) / r and y = (H / 2) / r are its
// half-extents in units of r, and the texture scale is (1 / (1 + K x^2), 1 / (1 + K y^2)).

#include <optional>

#include "engine/math.h"

struct LingDistortionParameters {
  // "_texScale": (x / (x + K x^3), y / (y + K y^3), 0, 0).
  engine::Vec4 texScale{1.0f, 1.0f, 0.0f, 0.0f};
  float halfDiagonal = 0.0f;
  float x = 0.0f;
  float y = 0.0f;
};

// None for a frame that is not positive in both sizes or a coefficient that makes the scale
// infinite or not finite.
std::optional<LingDistortionParameters> lingDistortionParameters(int frameWidth, int frameHeight,
                                                                 float k1);
