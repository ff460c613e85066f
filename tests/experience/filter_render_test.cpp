// On llvmpipe: what L_DynaCam writes into its render texture (content/shaders/dyna_filter.shader
// averages the camera's picture into every texel), and the intro's calibration picture drawn by
// GameDisplayScript over the screen.

#include <gtest/gtest.h>

#include <memory>

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"
#include "experience/game_display_script.h"
#include "experience/l_dyna_cam.h"
#include "tests/experience/render_world.h"

namespace {

using engine::Color;
using engine::Object;
using engine::Vec3;
using experience_testing::nearColour;
using experience_testing::RenderWorldTest;
namespace render = engine::render;

constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kGreen{0.0f, 0.8f, 0.0f, 1.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Color kGrey{0.4f, 0.4f, 0.4f, 1.0f};
constexpr Color kSky{0.1f, 0.2f, 0.3f, 1.0f};

// The texel (x, y) of a scene render texture, read back.
Color texelOf(engine::World& world, const render::RenderTarget& target, int x, int y) {
  // A render target's texels are read through a texture of the same size: the target is made
  // active, copied into it, and released again.
  auto copy = render::Texture2D::create(target.width(), target.height());
  auto* graphics = render::Graphics::of(world);
  EXPECT_TRUE(graphics->setActive(target));
  EXPECT_TRUE(graphics->readPixels(*copy, {0, 0, target.width(), target.height()}));
  // Released before returning so that later drawing or reading does not go on using this target.
  // The checks above are EXPECTs, so a failed read still gets here.
  graphics->clearActive();
  return copy->getPixel(x, y);
}

struct FeedCase {
  int width;
  int height;
};

class DynaCamRenderTest : public RenderWorldTest, public ::testing::WithParamInterface<FeedCase> {};

// A camera whose view a quad of four colours fills exactly, one colour to each quarter.
TEST_P(DynaCamRenderTest, EveryTexelHoldsTheMeanOfTheCamerasPicture) {
  const FeedCase c = GetParam();
  auto quarters = render::CpuTexture::create(2, 2);
  quarters->setTexel(0, 0, kRed);
  quarters->setTexel(1, 0, kGreen);
  quarters->setTexel(0, 1, kBlue);
  quarters->setTexel(1, 1, kGrey);
  auto picture = render::Texture2D::fromPixels(*quarters);
  // Point filtering and clamping keep hard borders between the four colours. Blending or wrapping
  // at the edges would shift the shares away from a quarter each.
  picture->setFilter(render::FilterMode::Point);
  picture->setWrap(render::WrapMode::Clamp);
  auto material = render::Material::create("unlit");
  material->setMainTexture(picture);

  // Follows the target's proportions, so the quad below fills the view at each tested size.
  const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
  Object& screen = world().createObject("Screen");
  screen.transform().setPosition({0.0f, 0.0f, 1.0f});
  // At distance 1 a 90 degree view is 2 * tan(45 degrees) = 2 units high and 2 * aspect wide; for
  // 16 by 8 the quad is 4 by 2. A smaller quad would let the background into the mean.
  screen.addComponent<render::MeshFilter>(render::Mesh::quad({2.0f * aspect, 2.0f}));
  screen.addComponent<render::MeshRenderer>(material);

  Object& eye = world().createObject("FilmCamera");
  auto& camera = eye.addComponent<render::Camera>();
  camera.fieldOfView = 90.0f;
  camera.nearPlane = 0.1f;
  camera.targetTexture = render::RenderTarget::create(c.width, c.height, true);
  auto& dyna = eye.addComponent<L_DynaCam>();
  dyna.dynaShader = "dyna_filter";
  // The mean goes into this 4 by 4 target, separate from the camera's own targetTexture, which
  // lets the test look at the two apart.
  dyna.rt = render::RenderTarget::create(4, 4, false);

  world().runFrames(1);
  // Stops here if no material was made, because the next line dereferences it.
  ASSERT_TRUE(dyna.dynaMat);
  EXPECT_EQ(dyna.dynaMat->shaderName(), "dyna_filter");
  // Works out as (0.35, 0.3, 0.35, 1), a colour that none of the four quarters has, so copying one
  // texel of the picture cannot pass.
  const Color mean = (kRed + kGreen + kBlue + kGrey) * 0.25f;
  // Two opposite corners stand for all sixteen texels. Had the picture merely been scaled down,
  // they would lie in different quarters and differ.
  EXPECT_TRUE(nearColour(texelOf(world(), *dyna.rt, 0, 0), mean));
  EXPECT_TRUE(nearColour(texelOf(world(), *dyna.rt, 3, 3), mean));
  // Each quarter's colour is far from zero, so a picture written to this target would show at its
  // middle texel.
  EXPECT_TRUE(
      nearColour(texelOf(world(), *camera.targetTexture, c.width / 2, c.height / 2), Color(0.0f)))
      << "the camera's own picture is not written";
}

// The sizes go from 128 to 14400 pixels and cover two aspect ratios, so the averaging has to work
// for more than one amount of reduction.
INSTANTIATE_TEST_SUITE_P(PictureSizes, DynaCamRenderTest,
                         ::testing::Values(FeedCase{16, 8}, FeedCase{64, 36}, FeedCase{160, 90}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

class CalibrationOverlayTest : public RenderWorldTest {
 protected:
  // Adds a camera that clears to kSky and the display on the same object, with texT set before the
  // first frame. No track is attached, so the tests choose the opacity directly. The reference
  // belongs to the world.
  GameDisplayScript& addDisplay(float texT) {
    Object& eye = world().createObject("Main Camera");
    auto& camera = eye.addComponent<render::Camera>();
    camera.clearMode = render::ClearMode::SolidColor;
    camera.backgroundColor = kSky;
    auto& display = eye.addComponent<GameDisplayScript>();
    display.mat = render::Material::create("fade");
    auto red = render::CpuTexture::create(16, 9);
    // One flat colour, so stretching the 16 by 9 picture over the screen cannot change what the
    // samples expect.
    red->fill(kRed);
    display.calibratingTex = render::Texture2D::fromPixels(*red);
    display.texT = texT;
    return display;
  }
  // The four corners and the middle of the screen.
  std::vector<Color> samples() {
    const render::CpuTexture pixels = screen();
    // The last valid column and row. Sampling the outermost texels shows whether the picture
    // reaches every corner.
    const int w = pixels.width() - 1;
    const int h = pixels.height() - 1;
    return {pixels.texel(0, 0), pixels.texel(w, 0), pixels.texel(0, h), pixels.texel(w, h),
            pixels.texel(w / 2, h / 2)};
  }
};

TEST_F(CalibrationOverlayTest, AtFullOpacityThePictureCoversTheWholeScreen) {
  addDisplay(1.0f);
  world().runFrames(1);
  for (const Color& c : samples()) EXPECT_TRUE(nearColour(c, kRed));
}

TEST_F(CalibrationOverlayTest, HalfwayThePictureIsBlendedOverTheScene) {
  addDisplay(0.5f);
  world().runFrames(1);
  // Expects (0.55, 0.1, 0.15): half red, half sky. The wider tolerance allows for rounding to
  // eight bits.
  for (const Color& c : samples()) EXPECT_TRUE(nearColour(c, (kRed + kSky) * 0.5f, 3.0f / 255.0f));
}

TEST_F(CalibrationOverlayTest, AtExactlyOneHundredthNothingIsDrawn) {
  // The limit itself counts as invisible.
  addDisplay(0.01f);
  world().runFrames(1);
  // Drawn at 0.01, the picture would lift red from 0.1 to 0.109, over two steps of 1/255, so a
  // tolerance of one step can tell the difference.
  for (const Color& c : samples()) EXPECT_TRUE(nearColour(c, kSky, 1.0f / 255.0f));
}

}  // namespace
