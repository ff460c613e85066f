// What components draw with: blits through a material (one pass or all), and the read-back of a
// texel from the active render texture, as the lamp scripts do it.

#include "engine/render/graphics.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/render/material.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/render/scene_fixture.h"

namespace engine::render {
namespace {

// Pass 0 paints red, pass 1 lays half-transparent green over it.
constexpr std::string_view kTwoPassShader = R"(// two passes
@fragment
#version 300 es
precision highp float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }
@pass
@blend alpha
@fragment
#version 300 es
precision highp float;
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 0.0, 0.5); }
)";

// Adds to the scene fixture the two steps most tests here share: making a render texture of a
// known colour and reading one back as pixels.
class GraphicsTest : public SceneTest {
 protected:
  // Dereferenced without a check, which holds because this fixture's world has a renderer;
  // Graphics::of gives null for a world without one.
  Graphics& graphics() { return *Graphics::of(world()); }

  // A scene render texture filled with one colour.
  std::shared_ptr<RenderTarget> filled(int width, int height, const Color& color) {
    auto target = RenderTarget::create(width, height, false);
    const RenderTexture* gpu = renderer().renderTextureOf(*target);
    EXPECT_NE(gpu, nullptr);
    // clear() takes no texture and works on the device's current target, so the target has to be
    // set first. It stays set when the helper returns.
    device().setTarget(*gpu);
    EXPECT_TRUE(device().clear(color));
    return target;
  }

  // Redirects the device to the given texture, then reads that back, so the device's target has
  // changed for whatever the test does next.
  CpuTexture pixelsOf(const RenderTarget& target) {
    device().setTarget(*renderer().renderTextureOf(target));
    return readBack();
  }
};

TEST_F(GraphicsTest, IsReachedThroughTheWorldOnlyWithARenderer) {
  EXPECT_EQ(Graphics::of(world()), &renderer().graphics());
  World bare;
  EXPECT_EQ(Graphics::of(bare), nullptr);
}

TEST_F(GraphicsTest, DrawingThroughAColourInvertingMaterialInvertsEveryTexel) {
  // Inverting gives 1 - 0.2 = 0.8, or 204 of 255, then 1 - 0.4 = 0.6, or 153, and 1 - 1 = 0. Alpha
  // is not inverted and stays 255.
  auto source = filled(4, 2, Color(0.2f, 0.4f, 1.0f, 1.0f));
  auto destination = RenderTarget::create(4, 2, false);
  auto invert = Material::create("invert");
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), *destination, *invert));
  const CpuTexture pixels = pixelsOf(*destination);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(nearRgba(rgbaAt(pixels, x, y), {204, 153, 0, 255}));
  }
  // A blit leaves its destination as the active render texture.
  EXPECT_EQ(*graphics().active(), *renderer().renderTextureOf(*destination));
}

TEST_F(GraphicsTest, DrawingUnchangedCopiesTheSource) {
  auto source = filled(2, 2, Color(0.2f, 0.4f, 1.0f, 1.0f));
  // Larger than the source on purpose: the picture is stretched over the whole destination, so
  // even the far texel (3, 3) has the source's colour, 0.2 and 0.4 becoming 51 and 102.
  auto destination = RenderTarget::create(4, 4, false);
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), *destination));
  EXPECT_TRUE(nearRgba(rgbaAt(pixelsOf(*destination), 3, 3), {51, 102, 255, 255}));
}

// Over an area: the lower left triangle of an 8x8 destination through the inverting material,
// the rest filled; every pass drawn there, the fill under them once.
TEST_F(GraphicsTest, DrawingOverAnAreaShadesOnlyItsTrianglesAndFillsTheRest) {
  auto source = filled(8, 8, Color(0.2f, 0.4f, 1.0f, 1.0f));
  // Starts white, a colour neither the triangle nor the fill produces, so a texel that both missed
  // would show up.
  auto destination = filled(8, 8, Color(1.0f, 1.0f, 1.0f, 1.0f));
  const RenderTexture& into = *renderer().renderTextureOf(*destination);
  // Corners are given as fractions of the destination with the origin at the lower left, three for
  // each triangle, so (1, 0) is the lower right corner.
  const std::vector<Vec2> lowerLeft = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), into, *Material::create("invert"),
                              lowerLeft, Color(0.0f, 0.0f, 1.0f, 1.0f)));
  CpuTexture pixels = pixelsOf(*destination);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A pixel's centre is at (x + 0.5, y + 0.5), so it lies inside the triangle when x + y + 1 <
      // 8, that is x + y < 7. For example, (3, 3) is inverted and (4, 4) is filled.
      const Rgba expected = x + y < 7 ? Rgba{204, 153, 0, 255} : Rgba{0, 0, 255, 255};
      // The diagonal's pixel centres lie on the triangle's edge: either side may take them.
      if (x + y == 7) continue;
      EXPECT_TRUE(nearRgba(rgbaAt(pixels, x, y), expected)) << x << ", " << y;
    }
  }
  EXPECT_EQ(*graphics().active(), into);

  // The material is made before its shader is registered, which works because the name has only to
  // be known by the time of the blit.
  auto material = Material::create("two_pass");
  ASSERT_TRUE(renderer().addShader("two_pass", kTwoPassShader));
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), into, *material, lowerLeft,
                              Color(0.0f, 0.0f, 1.0f, 1.0f)));
  pixels = pixelsOf(*destination);
  // Pass 0's opaque red hides the blue fill, then pass 1 mixes in half green: 128 red and 128
  // green. Any blue here would mean that the fill was drawn again between the passes.
  EXPECT_TRUE(nearRgba(rgbaAt(pixels, 0, 0), {128, 128, 0, 255}));
  EXPECT_TRUE(nearRgba(rgbaAt(pixels, 7, 7), {0, 0, 255, 255}));
}

TEST_F(GraphicsTest, AMaterialDrawsAllItsPassesOrTheOneAskedFor) {
  ASSERT_TRUE(renderer().addShader("test/two_passes", kTwoPassShader));
  auto material = Material::create("test/two_passes");
  EXPECT_EQ(renderer().passCount(*material), 2);
  auto source = filled(2, 2, Color(0, 0, 0, 1));
  const RenderTexture& from = *renderer().renderTextureOf(*source);

  auto all = filled(2, 2, Color(0, 0, 0, 1));
  ASSERT_TRUE(graphics().blit(from, *all, *material));
  EXPECT_TRUE(nearRgba(rgbaAt(pixelsOf(*all), 0, 0), {128, 128, 0, 255}));

  // With pass 1 alone the half green mixes with the black the target started with, so red stays 0.
  // The 128 red in the previous check came from pass 0.
  auto second = filled(2, 2, Color(0, 0, 0, 1));
  ASSERT_TRUE(graphics().blit(from, *second, *material, 1));
  EXPECT_TRUE(nearRgba(rgbaAt(pixelsOf(*second), 0, 0), {0, 128, 0, 255}));

  LogCapture log;
  // Passes count from 0, so 2 is one past the last. The blit fails and names the shader, the pass
  // asked for and the number there are.
  EXPECT_FALSE(graphics().blit(from, *second, *material, 2));
  EXPECT_EQ(log.count("Graphics::blit: shader \"test/two_passes\" has no pass 2 (it has 2)"), 1u);
}

TEST_F(GraphicsTest, MaterialValuesReachTheShaderByName) {
  // Each uniform feeds its own colour channel, so a single texel shows whether the float, the
  // colour and the int all arrived.
  ASSERT_TRUE(renderer().addShader("test/levels", R"(@fragment
#version 300 es
precision highp float;
uniform float _k;
uniform vec4 _Tint;
uniform int _steps;
out vec4 fragColor;
void main() { fragColor = vec4(_k, _Tint.g, float(_steps) / 4.0, 1.0); }
)"));
  auto material = Material::create("test/levels");
  material->setFloat("_k", 0.6f);
  material->setColor("_Tint", Color(0, 0.2f, 0, 1));
  material->setInt("_steps", 2);
  material->setFloat("_kcube", 0.55f);  // not in the shader: kept, unused
  auto source = filled(1, 1, Color(0, 0, 0, 1));
  auto destination = RenderTarget::create(1, 1, false);
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), *destination, *material));
  // 0.6 gives 153, the tint's green 0.2 gives 51, and 2 steps / 4 = 0.5 gives 128.
  EXPECT_TRUE(nearRgba(rgbaAt(pixelsOf(*destination), 0, 0), {153, 51, 128, 255}));

  // A change shows at the next draw; a value of the wrong kind is reported once.
  material->setFloat("_k", 0.2f);
  material->setFloat("_Tint", 1.0f);
  LogCapture log;
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), *destination, *material));
  ASSERT_TRUE(graphics().blit(*renderer().renderTextureOf(*source), *destination, *material));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  // The new _k of 0.2 gives 51. The float stored under _Tint took the colour's place and does not
  // fit a vec4, so green reads 0, while _steps keeps its 128. Both draws still succeed, with one
  // error between them.
  EXPECT_TRUE(nearRgba(rgbaAt(pixelsOf(*destination), 0, 0), {51, 0, 128, 255}));
}

TEST_F(GraphicsTest, AMeshShaderCannotDrawAPicture) {
  auto source = filled(1, 1, Color(0, 0, 0, 1));
  auto destination = RenderTarget::create(1, 1, false);
  LogCapture log;
  EXPECT_FALSE(graphics().blit(*renderer().renderTextureOf(*source), *destination, *Material::create("lit")));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

TEST_F(GraphicsTest, DrawingASourceIntoItselfIsRefused) {
  auto target = filled(2, 2, Color(0, 0, 0, 1));
  LogCapture log;
  // Sampling a texture while drawing into it has undefined results in OpenGL ES, so the blit is
  // turned down with an error.
  EXPECT_FALSE(graphics().blit(*renderer().renderTextureOf(*target), *target));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

// The lamp script's sampling: the active render texture read into an RGB texture without
// mipmaps, then texel (0, 0), the lower-left corner, read as a colour.
class TexelSampler : public ComponentBase<TexelSampler> {
 public:
  explicit TexelSampler(std::shared_ptr<RenderTarget> sampled) : rt(std::move(sampled)) {}
  std::shared_ptr<RenderTarget> rt;
  std::shared_ptr<Texture2D> tex2;
  // Both colours stay empty until the first onUpdate, which lets the test tell "never sampled"
  // from "sampled black".
  std::optional<Color> lowerLeft;
  std::optional<Color> upperRight;

 protected:
  // Made once, at the render texture's size, so that onUpdate can read the full rectangle into it
  // every frame. RGB24 has no alpha to keep.
  void onStart() override { tex2 = Texture2D::create(rt->width(), rt->height(), TextureFormat::RGB24, false); }
  void onUpdate() override {
    Graphics* graphics = Graphics::of(world());
    // Has to come before readPixels, which reads the screen when nothing is active. Clearing it
    // afterwards is what leaves active() null at the end of the test.
    graphics->setActive(*rt);
    graphics->readPixels(*tex2, PixelRect{0, 0, rt->width(), rt->height()}, 0, 0);
    graphics->clearActive();
    // The colours come from the texture's own copy of the pixels, so they can be read after the
    // render texture is no longer active.
    lowerLeft = tex2->getPixel(0, 0);
    upperRight = tex2->getPixel(rt->width() - 1, rt->height() - 1);
  }
};

TEST_F(GraphicsTest, TexelZeroZeroReadsBackTheLowerLeftCornerOfARenderTexture) {
  auto rt = RenderTarget::create(16, 8);
  const Color wall(1.0f, 0.4f, 0.0f, 0.5f);
  const Color corner(0.0f, 0.2f, 1.0f, 1.0f);
  Camera& whole = addCamera("Filmed", {0, 0, 1, 1}, ClearMode::SolidColor, wall);
  whole.targetTexture = rt;
  // A quarter of 16 by 8 is 4 by 2 texels at the lower left, so (0, 0) gets the corner colour and
  // (15, 7) the wall's. This holds only if this camera draws after the one that fills the whole
  // texture.
  Camera& lowerLeft = addCamera("Corner", {0, 0, 0.25f, 0.25f}, ClearMode::SolidColor, corner, 1.0f);
  lowerLeft.targetTexture = rt;
  TexelSampler& sampler = world().createObject("Lamps").addComponent<TexelSampler>(rt);

  world().runFrame();  // renders into rt; the sampler first reads it in the next frame
  world().runFrame();
  ASSERT_TRUE(sampler.lowerLeft.has_value());
  EXPECT_TRUE(nearRgba(bytesOf(*sampler.lowerLeft), {0, 51, 255, 255}));
  // The texture has no alpha, so the half-transparent wall reads opaque.
  EXPECT_TRUE(nearRgba(bytesOf(*sampler.upperRight), {255, 102, 0, 255}));
  EXPECT_EQ(graphics().active(), nullptr);
}

TEST_F(GraphicsTest, ReadPixelsWithNothingActiveReadsTheScreen) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, Color(0, 1, 0, 1));
  world().runFrame();
  auto texture = Texture2D::create(4, 4);
  // Copies 2 by 2 screen pixels to texels (1, 1) to (2, 2). Texel (2, 2) is therefore green, while
  // (0, 0), outside the copied part, keeps the zeros it was created with.
  ASSERT_TRUE(graphics().readPixels(*texture, PixelRect{10, 10, 2, 2}, 1, 1));
  EXPECT_EQ(bytesOf(texture->getPixel(2, 2)), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(bytesOf(texture->getPixel(0, 0)), (Rgba{0, 0, 0, 0}));
}

TEST_F(GraphicsTest, ARectangleThatDoesNotFitIsRefusedAndChangesNothing) {
  auto rt = filled(4, 4, Color(1, 1, 1, 1));
  ASSERT_TRUE(graphics().setActive(*rt));
  auto texture = Texture2D::create(2, 2);
  // The version shows whether the texture was touched at all, without comparing its pixels.
  const auto before = texture->version();
  LogCapture log;
  // Here the source is too small, as 3 + 2 = 5 passes the edge at 4. In the next call the source
  // fits, but 1 + 2 = 3 passes the texture's width of 2.
  EXPECT_FALSE(graphics().readPixels(*texture, PixelRect{3, 3, 2, 2}, 0, 0));
  EXPECT_FALSE(graphics().readPixels(*texture, PixelRect{0, 0, 2, 2}, 1, 0));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_EQ(texture->version(), before);
}

}  // namespace
}  // namespace engine::render
