// The shared lens-correction material as the eyes make it (the drawing itself is in
// render_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/vr_test_support.h"
#include "vr/lens_distortion.h"
#include "vr/new_lens_correction.h"

namespace {

using vr_testing::Phone;

// Whether the lens-correction shader shows the source at the pixel centre (x, y).
bool shaderShows(const LensCoefficients& lens, int width, int height, int x, int y) {
  // The half-pixel shift samples at the pixel's centre; u and v run from 0 to 1 across the
  // viewport.
  const double u = (x + 0.5) / width;
  const double v = (y + 0.5) / height;
  // Radii are measured in halves of the shorter side, so the distortion stays round on a viewport
  // that is not square. At 960 x 1080 px reaches 1 at the side edges and py 1.125 at the top and
  // bottom.
  const double half = 0.5 * std::min(width, height);
  const double px = (u - 0.5) * width / half;
  const double py = (v - 0.5) * height / half;
  const double r2 = px * px + py * py;
  // The factor is 1 + k r^2 + kcube r^3. With both at 0.55, px = 0.5 and py = 0 give 1.206, so su
  // = 0.5 + 0.25 * 1.206 = 0.80 and the pixel is shown. At px = 1 the factor is 2.1 and su = 1.55,
  // outside the source.
  const double scale = 1.0 + lens.k * r2 + lens.kcube * r2 * std::sqrt(r2);
  const double su = 0.5 + (u - 0.5) * scale;
  const double sv = 0.5 + (v - 0.5) * scale;
  return su >= 0.0 && su <= 1.0 && sv >= 0.0 && sv <= 1.0;
}

bool inTriangle(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  const auto side = [](glm::vec2 o, glm::vec2 d, glm::vec2 q) {
    return (d.x - o.x) * (q.y - o.y) - (d.y - o.y) * (q.x - o.x);
  };
  // Points on an edge two triangles share count for both (a rasterizer gives them to one).
  constexpr float e = 1e-6f;
  // Each value is twice the signed area of p with one edge. p is inside when all three share a
  // sign, and accepting either sign makes the winding order irrelevant.
  const float ab = side(a, b, p), bc = side(b, c, p), ca = side(c, a, p);
  return (ab >= -e && bc >= -e && ca >= -e) || (ab <= e && bc <= e && ca <= e);
}

// The corners are in viewport fractions, so the whole viewport has area 1. Overlapping triangles
// count twice, which can only make the sum larger.
double triangleArea(const std::vector<glm::vec2>& t) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    sum += 0.5 * std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) -
                          (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y));
  }
  return sum;
}

struct ShownCase {
  LensCoefficients lens;
  int width;
  int height;
  // The most of the viewport the triangles may take.
  double mostShare;
};

// Every pixel the shader shows lies in the area (the correction draws only there), and the
// area is not much more than what is shown.
TEST(LensShownArea, HoldsEveryPixelTheShaderShowsAndLittleElse) {
  const ShownCase cases[] = {
      {{0.55f, 0.55f}, 960, 1080, 0.5},
      {{0.55f, 0.55f}, 320, 360, 0.55},
      {{0.2f, 0.0f}, 1080, 960, 0.9},
      {{0.0f, 0.0f}, 200, 100, 1.2},
  };
  for (const ShownCase& c : cases) {
    const auto area = lensShownArea(c.lens, c.width, c.height);
    // The loop below reads three corners at a time, so a list that is not whole triples would be
    // read past its end.
    ASSERT_EQ(area.size() % 3, 0u);
    long shown = 0;
    long missed = 0;
    // Every second row and column is enough, a quarter of the pixels.
    for (int y = 0; y < c.height; y += 2) {
      for (int x = 0; x < c.width; x += 2) {
        if (!shaderShows(c.lens, c.width, c.height, x, y)) continue;
        ++shown;
        const glm::vec2 p((x + 0.5f) / c.width, (y + 0.5f) / c.height);
        bool inside = false;
        for (std::size_t i = 0; i < area.size() && !inside; i += 3)
          inside = inTriangle(p, area[i], area[i + 1], area[i + 2]);
        if (!inside) ++missed;
      }
    }
    // Without a shown pixel the check for missed ones would pass without testing anything.
    EXPECT_GT(shown, 0) << c.width << "x" << c.height;
    EXPECT_EQ(missed, 0) << c.lens.k << " " << c.lens.kcube << " " << c.width << "x" << c.height;
    // This bound keeps the area from passing by simply covering the whole viewport.
    EXPECT_LE(triangleArea(area), c.mostShare) << c.lens.k << " " << c.width << "x" << c.height;
  }
}

TEST(LensShownArea, IsTheWholeViewportWhereItsShapeDoesNotHold) {
  // One negative coefficient is enough, even beside a positive k as in the second pair.
  for (const LensCoefficients lens : {LensCoefficients{-0.3f, 0.0f}, LensCoefficients{0.5f, -0.1f},
                                      LensCoefficients{NAN, 0.0f}}) {
    const auto area = lensShownArea(lens, 960, 1080);
    // Six corners are the two triangles that make up the full rectangle.
    EXPECT_EQ(area.size(), 6u);
    EXPECT_NEAR(triangleArea(area), 1.0, 1e-6);
  }
  // A width of 0 would make the shorter side 0 and the radius a division by zero; the answer is
  // still the whole viewport.
  EXPECT_NEAR(triangleArea(lensShownArea({0.55f, 0.55f}, 0, 1080)), 1.0, 1e-6);
}

TEST(NewLensCorrection, FirstActiveEyeBuildsTheSharedMaterialOnce) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  auto lenses = rig.object().getComponentsInChildren<NewLensCorrection>();
  ASSERT_EQ(lenses.size(), 2u);
  // Set before the first frame, so that a material built from the second eye would show 0.3 in
  // place of 0.55.
  lenses[1]->strengthX = 0.3f;
  phone.world().runFrame();
  auto material = NewLensCorrection::LensCorrectionMaterial;
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shaderName(), kLensCorrectionShaderName);
  EXPECT_TRUE(material->keepAcrossScenes());
  EXPECT_EQ(material->getFloat("_k"), 0.55f);
  EXPECT_EQ(material->getFloat("_kcube"), 0.55f);
  EXPECT_EQ(lenses[0]->initStrengthX, 0.55f);
  // The second eye found it made: it recorded nothing.
  EXPECT_EQ(lenses[1]->initStrengthX, 0.0f);
  // Calling it again by hand must keep the existing material and not replace it.
  lenses[1]->CreateMat();
  EXPECT_EQ(NewLensCorrection::LensCorrectionMaterial, material);
}

TEST(NewLensCorrection, EyeWithoutDistortionBuildsNothingAtStart) {
  Phone phone;
  auto& lens = phone.world().createObject("Eye").addComponent<NewLensCorrection>();
  // The shader name is given, so only useDistortion can be the reason that no material appears.
  lens.LensCorrectionShader = kLensCorrectionShaderName;
  lens.useDistortion = false;
  phone.world().runFrame();
  // The material is static, so this also needs one made by an earlier test in the process to be
  // gone.
  EXPECT_FALSE(NewLensCorrection::LensCorrectionMaterial);
}

TEST(NewLensCorrection, NoShaderNameMakesNoMaterial) {
  engine::LogCapture log;
  Phone phone;
  // LensCorrectionShader is left unset. That is reported as a single error, and the frame still
  // completes.
  phone.world().createObject("Eye").addComponent<NewLensCorrection>();
  phone.world().runFrame();
  EXPECT_FALSE(NewLensCorrection::LensCorrectionMaterial);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
