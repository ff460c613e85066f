/*
 * Paints the menu's and the ads' pictures in memory from the arguments and a few fixed colours.
 * Each painter gets its picture from blank, and those that loop over texels then measure with the
 * size that came back, since it can be 1 x 1 instead of the size asked for. Shapes are fractions
 * of that size, tested at texel centres, so they scale with the picture. Where shapes overlap, the
 * later test replaces the earlier colour or blends over it.
 */
#include "content/platform/platform_pictures.h"
#include "engine/math.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace content {
namespace {

using engine::Color;
using engine::render::CpuTexture;

constexpr Color kClear{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Color kLight{0.92f, 0.93f, 0.95f, 1.0f};
constexpr Color kHub{0.15f, 0.16f, 0.2f, 1.0f};

CpuTexture blank(int width, int height) {
  std::optional<CpuTexture> picture = CpuTexture::create(width, height);
  if (!picture) picture = CpuTexture::create(1, 1);
  return *picture;
}

Color mix(const Color& a, const Color& b, float t) {
  return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

CpuTexture settingsButtonPicture(int size) {
  CpuTexture picture = blank(size, size);
  const float s = static_cast<float>(picture.width());
  const float c = s * 0.5f;
  constexpr int kTeeth = 8;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const float dx = static_cast<float>(x) + 0.5f - c;
      const float dy = static_cast<float>(y) + 0.5f - c;
      // Distance is a fraction of the side, so 0.5 is the middle of an edge. In a 100 texel
      // picture a tooth ends 46 texels from the centre.
      const float r = std::sqrt(dx * dx + dy * dy) / s;
      const float angle = std::atan2(dy, dx);
      // A tooth covers the outer band over half of each eighth of the turn.
      const bool tooth = std::cos(angle * kTeeth) > 0.0f;
      Color colour = kClear;
      if (r < 0.33f || (tooth && r < 0.46f)) colour = kLight;
      // Must follow the body's test, which the hub's radius also passes.
      if (r < 0.14f) colour = kHub;
      picture.setTexel(x, y, colour);
    }
  }
  return picture;
}

CpuTexture dividerPicture(int width, int height) {
  CpuTexture picture = blank(width, height);
  picture.fill({0.7f, 0.7f, 0.72f, 1.0f});
  return picture;
}

CpuTexture ringPicture(int size, const Color& colour) {
  CpuTexture picture = blank(size, size);
  const float s = static_cast<float>(picture.width());
  const float c = s * 0.5f;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const float dx = static_cast<float>(x) + 0.5f - c;
      const float dy = static_cast<float>(y) + 0.5f - c;
      const float r = std::sqrt(dx * dx + dy * dy) / s;
      picture.setTexel(x, y, r > 0.36f && r < 0.48f ? colour : kClear);
    }
  }
  return picture;
}

CpuTexture adPicture(int width, int height, const Color& from, const Color& to) {
  CpuTexture picture = blank(width, height);
  const float w = static_cast<float>(picture.width());
  const float h = static_cast<float>(picture.height());
  // The radius depends on the height alone, so the disc stays round at any aspect: 1280 x 720
  // gives centre (793.6, 417.6) and radius 201.6.
  const float discX = w * 0.62f;
  const float discY = h * 0.58f;
  const float discR = h * 0.28f;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const float fx = static_cast<float>(x) + 0.5f;
      const float fy = static_cast<float>(y) + 0.5f;
      Color colour = mix(from, to, (fx / w + fy / h) * 0.5f);
      // The glow's weight falls from 0.1 at the rim to 0 at 1.4 radii; inside the rim the disc
      // replaces it.
      const float d = std::hypot(fx - discX, fy - discY);
      // A soft glow around the disc, the disc itself lit from the upper left.
      if (d < discR * 1.4f) colour = mix(colour, kLight, 0.25f * (1.4f - d / discR));
      if (d < discR) {
        const float light =
            0.75f + 0.25f * std::cos((fx - discX + fy - discY) / discR * engine::kPiF * 0.5f);
        colour = mix(kHub, kLight, light);
      }
      // Painted last, so it darkens the glow reaching into its band; the disc itself ends above
      // it, at 0.30 of the height.
      if (fy > h * 0.16f && fy < h * 0.26f && fx > w * 0.1f && fx < w * 0.9f)
        colour = mix(colour, {0.05f, 0.05f, 0.07f, 1.0f}, 0.7f);
      colour.a = 1.0f;
      picture.setTexel(x, y, colour);
    }
  }
  return picture;
}

}  // namespace content
