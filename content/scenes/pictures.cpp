/*
 * Paints two pictures texel by texel into CPU memory. Each painter takes its measures from the
 * height of the picture it really got, then decides every texel's colour from its coordinates
 * alone, so the same arguments give the same picture.
 */
#include "content/scenes/pictures.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace content {
namespace {

using engine::Color;
using engine::render::CpuTexture;

constexpr Color kGround{0.06f, 0.07f, 0.09f, 1.0f};
constexpr Color kGrid{0.22f, 0.24f, 0.28f, 1.0f};
constexpr Color kTarget{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Color kDivider{0.5f, 0.5f, 0.55f, 1.0f};

// Falls back to a single texel when the size is refused, so callers must read the width and height
// back from the result.
CpuTexture blank(int width, int height) {
  std::optional<CpuTexture> picture = CpuTexture::create(width, height);
  if (!picture) picture = CpuTexture::create(1, 1);
  return *picture;
}

}  // namespace

CpuTexture calibrationPicture(int width, int height) {
  CpuTexture picture = blank(width, height);
  const int w = picture.width();
  const int h = picture.height();
  picture.fill(kGround);
  // The lower limit of 4 keeps the modulo below from dividing by zero when the height is under 16.
  // At 512 high a cell is 32 texels and the stroke about 3.
  const int cell = std::max(4, h / 16);
  const float stroke = std::max(1.0f, static_cast<float>(h) / 170.0f);
  const float ringRadius = static_cast<float>(h) * 0.3f;
  const float crossLength = static_cast<float>(h) * 0.4f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Color colour = kGround;
      if (x % cell == 0 || y % cell == 0) colour = kGrid;
      // Each half's centre, where that eye's lens belongs.
      const float cx = (x < w / 2 ? 0.25f : 0.75f) * static_cast<float>(w);
      const float cy = 0.5f * static_cast<float>(h);
      // Adding 0.5 measures from the texel's middle, which keeps the target symmetrical about its
      // centre.
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = static_cast<float>(y) + 0.5f - cy;
      const float distance = std::sqrt(dx * dx + dy * dy);
      const bool ring = std::abs(distance - ringRadius) < stroke;
      const bool cross = (std::abs(dx) < stroke * 0.5f && std::abs(dy) < crossLength) ||
                         (std::abs(dy) < stroke * 0.5f && std::abs(dx) < crossLength);
      if (ring || cross) colour = kTarget;
      // Later tests overwrite earlier ones: grid, then ring and cross, then this divider on top.
      if (std::abs(static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(w)) < stroke)
        colour = kDivider;
      picture.setTexel(x, y, colour);
    }
  }
  return picture;
}

CpuTexture adsPicture(int width, int height, const Color& accent) {
  CpuTexture picture = blank(width, height);
  const int w = picture.width();
  const int h = picture.height();
  const int border = std::max(1, h / 12);
  const int stripe = std::max(2, h / 4);
  const Color light = engine::lerp(accent, Color(1.0f), 0.35f);
  const Color dark{0.05f, 0.05f, 0.06f, 1.0f};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool edge = x < border || y < border || x >= w - border || y >= h - border;
      // Texels with equal x + y share a stripe, which makes the bands diagonal. At 64 high a
      // stripe is 16, so sums 0 to 15 are light and 16 to 31 are plain accent.
      const bool lightStripe = ((x + y) / stripe) % 2 == 0;
      picture.setTexel(x, y, edge ? dark : (lightStripe ? light : accent));
    }
  }
  return picture;
}

}  // namespace content
