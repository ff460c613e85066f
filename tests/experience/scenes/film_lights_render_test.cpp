// The cabin on llvmpipe with the generated film: the lamps' camera sees the front screen, its
// filter averages the picture into the render texture's texel (0, 0), the lamps take that colour
// and the cabin shakes when the film cuts to a far colour. The screen is small (320 x 180) and
// the clock 60 frames a second.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "bindings/video/video_player.h"
#include "content/scenes/build_list.h"
#include "content/scenes/cabin_settings.h"
#include "engine/collider.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/lamp.h"
#include "engine/render/texture_2d.h"
#include "experience/cabin_fear.h"
#include "experience/dynamic_light_script.h"
#include "experience/l_dyna_cam.h"
#include "experience/start_switch_script.h"
#include "tests/experience/scenes/rendered_scene_test.h"

namespace {

using engine::Color;
using experience_testing::ExperiencePhone;
namespace render = engine::render;

// GPUs round each colour conversion either way; the film picture goes through two.
constexpr float kTolerance = 3.0f / 255.0f;

float colourDistance(const Color& a, const Color& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class FilmLightsTest : public experience_testing::RenderedSceneTest {
 protected:
  FilmLightsTest() : RenderedSceneTest(content::kCabinSceneIndex, 320, 180) {}
  void SetUp() override {
    RenderedSceneTest::SetUp();
    if (IsSkipped()) return;
    phone_->runSeconds(0.5);
    startFilm();
  }

  engine::World& world() { return phone_->world(); }
  bindings::VideoPlayer& film() { return *world().findFirst<bindings::VideoPlayer>(); }
  L_DynaCam& dyna() { return *world().findFirst<L_DynaCam>(); }
  DynamicLightScript& lights() { return *world().findFirst<DynamicLightScript>(); }
  CabinFear& fear() { return *world().findFirst<CabinFear>(); }

  void startFilm() {
    auto& sw = *world().findFirst<StartSwitchScript>();
    const engine::Vec3 target = sw.transform().position();
    for (int i = 0; i < 3 && sw.counter == 0; ++i) {
      phone_->lookAt(target);
      phone_->runFrames(2);
    }
    phone_->runUntil([&] { return sw.counter > 0; }, 60 * 4);
    ASSERT_EQ(sw.counter, 1) << "the gaze started the film";
    phone_->lookAhead();
  }
  // Runs until the film has played `seconds`.
  void runToFilmTime(double seconds) {
    phone_->runUntil([&] { return film().time() >= seconds; }, 60 * 30);
  }

  Color sampleTexel() {
    const render::RenderTarget& rt = *dyna().rt;
    auto copy = render::Texture2D::create(rt.width(), rt.height());
    auto* graphics = render::Graphics::of(world());
    EXPECT_TRUE(graphics->setActive(rt));
    EXPECT_TRUE(graphics->readPixels(*copy, {0, 0, rt.width(), rt.height()}));
    graphics->clearActive();
    return copy->getPixel(0, 0);
  }

  // What the lamps' camera sees of the film frame now shown, filtered: the camera's picture
  // samples the film at its pixel centres (bilinear, the screen filling the view exactly), and
  // the filter takes the mean of that picture.
  Color filteredFilmFrame() {
    const content::CabinSettings& s = content::kCabinSettings;
    const int w = film().width();
    const int h = film().height();
    const std::vector<std::uint8_t>& rgba = film().pixels();
    auto texel = [&](int x, int y) {  // y from the bottom
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
      const std::size_t i = (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
      return Color(rgba[i], rgba[i + 1], rgba[i + 2], 255.0f) / 255.0f;
    };
    Color sum(0.0f);
    for (int j = 0; j < s.filmCameraHeight; ++j) {
      for (int i = 0; i < s.filmCameraWidth; ++i) {
        const float x = (static_cast<float>(i) + 0.5f) / s.filmCameraWidth * w - 0.5f;
        const float y = (static_cast<float>(j) + 0.5f) / s.filmCameraHeight * h - 0.5f;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = x - x0;
        const float fy = y - y0;
        const Color c =
            engine::lerp(engine::lerp(texel(x0, y0), texel(x0 + 1, y0), fx),
                         engine::lerp(texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx), fy);
        // The camera's picture holds bytes.
        sum += glm::round(c * 255.0f) / 255.0f;
      }
    }
    return sum / static_cast<float>(s.filmCameraWidth * s.filmCameraHeight);
  }

  float cabinDisplacement() { return glm::length(fear().transform().position() - fear().initPos); }
  float largestDisplacementUntil(double filmSeconds) {
    float largest = 0.0f;
    while (film().time() < filmSeconds && film().isPlaying()) {
      phone_->runFrames(1);
      largest = std::max(largest, cabinDisplacement());
    }
    return largest;
  }
};

TEST_F(FilmLightsTest, TheLampsCameraSamplesTheFilteredFilmAndTheLampsTakeItsColour) {
  for (double moment : {0.75, 6.5}) {
    SCOPED_TRACE(moment);
    runToFilmTime(moment);
    const Color expected = filteredFilmFrame();
    const Color texel = sampleTexel();
    EXPECT_LT(colourDistance(texel, expected), kTolerance)
        << "texel (" << texel.r << ", " << texel.g << ", " << texel.b << "), film (" << expected.r
        << ", " << expected.g << ", " << expected.b << ")";
  }

  // The red stretch from 9 s on: a sample comes within half a second, and a few tenths later
  // every lamp shows it.
  runToFilmTime(9.0 + 0.55 + 0.4);
  const Color sampled = lights().tex2->getPixel(0, 0);
  EXPECT_LT(colourDistance(sampled, filteredFilmFrame()), kTolerance);
  for (const auto& lamp : lights().lamps)
    EXPECT_LT(colourDistance(lamp->color, sampled), 0.02f) << lamp->object().name();
}

TEST_F(FilmLightsTest, ACutInTheFilmShakesTheCabinAndItSettles) {
  // A slow gradient until 9 s, then a cut from teal to red, steady until 12 s.
  runToFilmTime(8.0);
  const float beforeCut = largestDisplacementUntil(9.0);
  const float afterCut = largestDisplacementUntil(10.0);
  largestDisplacementUntil(11.3);
  const float settled = largestDisplacementUntil(12.0);
  EXPECT_GT(afterCut, 0.01f);
  EXPECT_GT(afterCut, 4.0f * beforeCut);
  EXPECT_LT(settled, 0.35f * afterCut);
}

}  // namespace
