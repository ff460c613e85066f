/*
 * Turns the frame size and radial coefficient into a texture scale, refusing inputs that give no
 * finite result.
 */
#include "vr/ling_distortion.h"

#include <cmath>

std::optional<LingDistortionParameters> lingDistortionParameters(int frameWidth, int frameHeight,
                                                                 float k1) {
  if (frameWidth <= 0 || frameHeight <= 0 || !std::isfinite(k1)) return std::nullopt;
  const float W = static_cast<float>(frameWidth);
  const float H = static_cast<float>(frameHeight);
  LingDistortionParameters p;
  // Width is quartered because one eye has half the frame: 1920x1080 gives sqrt(540^2 + 480^2),
  // about 722.5, hence x = 0.664 and y = 0.747.
  p.halfDiagonal = std::sqrt((H * 0.5f) * (H * 0.5f) + (W * 0.25f) * (W * 0.25f));
  p.x = (W * 0.25f) / p.halfDiagonal;
  p.y = (H * 0.5f) / p.halfDiagonal;
  p.texScale = {p.x / (p.x + k1 * p.x * p.x * p.x), p.y / (p.y + k1 * p.y * p.y * p.y), 0.0f, 0.0f};
  if (!std::isfinite(p.texScale.x) || !std::isfinite(p.texScale.y)) return std::nullopt;
  return p;
}
