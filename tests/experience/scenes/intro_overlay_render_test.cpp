// The intro on llvmpipe (320 x 180): while a tap has the intro running a hundred times faster,
// the calibration picture covers the whole screen; once the time scale is back at 1 the screen
// shows the faded scene again, until the picture fades in by itself.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "content/scenes/build_list.h"
#include "content/scenes/intro_settings.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/renderer.h"
#include "tests/experience/scenes/rendered_scene_test.h"

namespace {

using engine::Color;
using experience_testing::ExperiencePhone;
namespace render = engine::render;

bool near(const Color& a, const Color& b, float tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// The share of the screen's pixels within two levels of `colour`.
float share(const render::CpuTexture& screen, const Color& colour) {
  int count = 0;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      count += near(screen.texel(x, y), colour, 2.0f / 255.0f);
  return static_cast<float>(count) / static_cast<float>(screen.width() * screen.height());
}

class IntroOverlayTest : public experience_testing::RenderedSceneTest {
 protected:
  IntroOverlayTest() : RenderedSceneTest(content::kIntroSceneIndex, 320, 180) {}
  render::CpuTexture screen() {
    auto pixels = phone_->renderer()->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *render::CpuTexture::create(1, 1);
  }
};

TEST_F(IntroOverlayTest, WhileSpedUpTheCalibrationPictureCoversTheScreen) {
  const Color sky = content::kIntroSettings.skyColor;
  // The picture's dark ground, as pictures.cpp paints it.
  const Color ground{0.06f, 0.07f, 0.09f, 1.0f};
  phone_->runFrames(20);
  EXPECT_GT(share(screen(), sky), 0.05f) << "before the tap the scene shows";

  phone_->tap();
  ASSERT_GT(phone_->world().time().timeScale(), 1.0f);
  const render::CpuTexture covered = screen();
  EXPECT_EQ(share(covered, sky), 0.0f);
  EXPECT_GT(share(covered, ground), 0.5f);

  phone_->runUntil([&] { return phone_->world().time().timeScale() == 1.0f; }, 10);
  phone_->runFrames(1);
  EXPECT_GT(share(screen(), Color(0.0f, 0.0f, 0.0f, 1.0f)), 0.99f)
      << "at normal speed the screen shows the scene, faded to black";
}

}  // namespace
