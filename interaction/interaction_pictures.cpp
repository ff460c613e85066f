/*
 * Turns small shape functions into textures. Each public function passes paint a function that
 * gives a colour for a point; paint samples it over the pixel grid, averages the samples and makes
 * a clamped texture from the result. Shapes are built from distances to points and line segments,
 * and the first matching test decides the colour, so the order of tests is the drawing order. The
 * result is null when the pixel buffer can't be created.
 */
#include "interaction/interaction_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "engine/math.h"
#include "engine/render/cpu_texture.h"

namespace {

using engine::Color;
using engine::Vec2;
using engine::render::Texture2D;

// 16 samples per texel, so the edge of an opaque shape has alpha steps of 1/16. The cost grows
// with the square of this number.
constexpr int kSamples = 4;
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kClear{1.0f, 1.0f, 1.0f, 0.0f};

// A picture from a shader-like function of the point (x right, y up, both -1 .. 1 across the
// picture), averaged over kSamples x kSamples points per texel so that edges come out smooth.
// Colours are averaged weighted by their alpha, so transparent samples do not darken edges.
std::shared_ptr<Texture2D> paint(int width, int height, const std::function<Color(Vec2)>& shade) {
  // A size of zero or less becomes 1, which also keeps the divisions by w and h below valid.
  auto pixels = engine::render::CpuTexture::create(std::max(width, 1), std::max(height, 1));
  if (!pixels) return nullptr;
  const int w = pixels->width();
  const int h = pixels->height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      engine::Vec3 rgb(0.0f);
      float alpha = 0.0f;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid inside the texel. For a width of 2, texel 0
          // is sampled at x = -0.875, -0.625, -0.375 and -0.125. Row 0 is the bottom of the
          // picture, as y points up.
          const Vec2 p((static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples) / w * 2.0f - 1.0f,
                       (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples) / h * 2.0f - 1.0f);
          const Color c = shade(p);
          rgb += engine::Vec3(c) * c.a;
          alpha += c.a;
        }
      }
      const float n = static_cast<float>(kSamples * kSamples);
      // Dividing by the summed alpha undoes the weighting: 8 white and 8 clear samples give pure
      // white at alpha 0.5, not grey. With no coverage the sum is 0, so white is used instead of
      // dividing.
      const engine::Vec3 colour = alpha > 0.0f ? rgb / alpha : engine::Vec3(1.0f);
      pixels->setTexel(x, y, Color(colour, alpha / n));
    }
  }
  auto texture = Texture2D::fromPixels(*pixels);
  if (texture) texture->setWrap(engine::render::WrapMode::Clamp);
  return texture;
}

// Projects p on the line through a and b and clamps to the ends, so a distance limit gives a
// stroke with round caps. The ends must differ, or the division is by zero.
float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
  return glm::length(p - (a + ab * t));
}

}  // namespace

std::shared_ptr<Texture2D> makeProgressRingPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    const float r = glm::length(p);
    return r <= 1.0f && r >= kProgressRingHole ? kWhite : kClear;
  });
}

std::shared_ptr<Texture2D> makeGazePointerPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    const float r = glm::length(p);
    if (r <= 0.6f) return kWhite;
    if (r <= 1.0f) return Color(0.1f, 0.1f, 0.1f, 0.85f);
    return kClear;
  });
}

std::shared_ptr<Texture2D> makeMoveJoystickPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    // A base seen from the front, a stick leaning right and its knob.
    const Vec2 base(p.x / 0.9f, (p.y + 0.7f) / 0.22f);
    // Scaling by the half-axes turns an ellipse into the unit circle: this one is centred at (0,
    // -0.7) and spans x ±0.9 and y -0.92 to -0.48.
    if (glm::length(base) <= 1.0f) return kWhite;
    if (distanceToSegment(p, {0.0f, -0.6f}, {0.35f, 0.35f}) <= 0.09f) return kWhite;
    if (glm::length(p - Vec2(0.38f, 0.45f)) <= 0.28f) return kWhite;
    // An arrow pointing right, beside the stick: the shaft, then two short strokes that start at
    // its tip (-0.25, 0.55).
    const float arrow = distanceToSegment(p, {-0.75f, 0.55f}, {-0.25f, 0.55f});
    if (arrow <= 0.05f || distanceToSegment(p, {-0.25f, 0.55f}, {-0.4f, 0.7f}) <= 0.05f ||
        distanceToSegment(p, {-0.25f, 0.55f}, {-0.4f, 0.4f}) <= 0.05f)
      return kWhite;
    return kClear;
  });
}

std::shared_ptr<Texture2D> makePressKeyPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    const float r = glm::length(p - Vec2(0.0f, -0.15f));
    if (r <= 0.5f) return kWhite;
    // The gap from 0.5 to 0.62 stays clear and sets the ring apart from the button. The ring is
    // tested before the finger, so it stays white where they cross, at about y 0.47 to 0.57.
    if (r >= 0.62f && r <= 0.72f) return kWhite;
    // A finger pressing from above.
    if (distanceToSegment(p, {0.0f, 0.95f}, {0.0f, 0.45f}) <= 0.12f) return Color(0.8f, 0.8f, 0.8f, 1.0f);
    return kClear;
  });
}

std::shared_ptr<Texture2D> makeCheckMarkPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    const bool tick = distanceToSegment(p, {-0.7f, 0.0f}, {-0.2f, -0.55f}) <= 0.14f ||
                      distanceToSegment(p, {-0.2f, -0.55f}, {0.75f, 0.65f}) <= 0.14f;
    return tick ? kWhite : kClear;
  });
}

std::shared_ptr<Texture2D> makeDividerLinePicture() {
  return paint(2, 8, [](Vec2) { return kWhite; });
}

std::shared_ptr<Texture2D> makeSetupButtonPicture(int size) {
  return paint(size, size, [](Vec2 p) {
    const float r = glm::length(p);
    // Eight times the angle gives the cosine eight peaks per turn, one each 45 degrees. It exceeds
    // 0.3 up to about 9 degrees either side of a peak, so a tooth is about 18 degrees wide.
    const float angle = std::atan2(p.y, p.x);
    // Eight teeth around a ring with a hole.
    const float tooth = std::cos(angle * 8.0f) > 0.3f ? 0.95f : 0.75f;
    return r <= tooth && r >= 0.3f ? kWhite : kClear;
  });
}
