/*
 * Drives a graphics device through creation, clearing, viewports, pixel read-back and texture
 * upload, checking the resulting bytes and the error lines logged. The rendering tests make a
 * target active, clear or copy into it, then read it back and compare texels. Active target and
 * viewport are device state that carries from one step of a test to the next, and only one device
 * may live at a time, so a test that needs a new one releases the fixture's first. The refusal
 * tests expect a failed result and a logged error.
 */
#include "engine/render/graphics_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace engine::render {
namespace {

// Stops at the first line holding the text as a substring. An empty list gives false, so an
// expected message that was not logged fails the test.
bool anyLineContains(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(RenderTest, DeviceReportsAnOpenGlEs3ContextHeadless) {
  EXPECT_FALSE(device().renderer().empty());
  // With start position 0, rfind can match only at the front, so this is a starts-with test; text
  // found later in the string gives npos and fails.
  EXPECT_EQ(device().version().rfind("OpenGL ES 3", 0), 0u) << device().version();
  EXPECT_NE(device().shadingLanguageVersion().find("3"), std::string::npos)
      << device().shadingLanguageVersion();
  // 2048 and 16 are the lowest limits OpenGL ES 3 lets an implementation report, so a conforming
  // context meets both.
  EXPECT_GE(device().maxTextureSize(), 2048);
  EXPECT_GE(device().maxTextureUnits(), 16);
  EXPECT_EQ(device().target(), nullptr);
  std::cout << "[ renderer ] " << device().renderer() << ", " << device().version() << " ("
            << displayPlatformName(device().platform()) << ")\n";
}

TEST_F(RenderTest, CreationLogsTheRendererOnce) {
  // The fixture's device has to go first, since create refuses while another lives. Capturing
  // starts after the release, so only the new creation's lines are counted.
  device_.reset();
  LogCapture log;
  device_ = GraphicsDevice::create();
  ASSERT_TRUE(device_);
  ASSERT_EQ(log.lines(LogLevel::Info).size(), 1u);
  EXPECT_NE(log.lines(LogLevel::Info)[0].find(device().renderer()), std::string::npos);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
}

TEST_F(RenderTest, SecondDeviceIsRefusedWhileTheFirstLives) {
  LogCapture log;
  auto second = GraphicsDevice::create();
  EXPECT_FALSE(second);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  // The first still renders.
  activeTarget(2, 2);
  EXPECT_TRUE(device().clear(Color(0.0f, 1.0f, 0.0f, 1.0f)));
  EXPECT_EQ(rgbaAt(readBack(), 1, 1), (Rgba{0, 255, 0, 255}));

  device_.reset();
  auto again = GraphicsDevice::create();
  EXPECT_TRUE(again) << "a device can be made once the first is gone";
}

// A plain TEST rather than TEST_F: a fixture device alive at the same time would get this create
// refused whatever the display can do.
TEST(GraphicsDeviceWithoutFixture, DefaultDisplayEitherGivesAContextOrOneClearError) {
  // Whether the default display works depends on the machine (headless here it usually does
  // not); either way the caller gets a usable answer.
  LogCapture log;
  DeviceOptions options;
  options.platform = DisplayPlatform::DefaultDisplay;
  auto device = GraphicsDevice::create(options);
  if (device) {
    EXPECT_EQ(device->platform(), DisplayPlatform::DefaultDisplay);
    EXPECT_EQ(device->version().rfind("OpenGL ES 3", 0), 0u);
    EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
  } else {
    const auto errors = log.lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no OpenGL ES 3 context"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("default display"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("running without rendering"), std::string::npos) << errors[0];
  }
}

// The source texture and the rectangles are valid in themselves, so the missing target is what
// each error has to name.
TEST_F(RenderTest, EveryDrawIsRefusedWithoutAnActiveTarget) {
  auto source = Texture::create(device(), solid(2, 2, Color(1.0f)));
  ASSERT_TRUE(source);
  auto pixels = CpuTexture::create(2, 2);
  // Each call is paired with the name its error line must carry: copy reports itself as blit, and
  // both forms of readPixels share one name. The form without arguments returns a value that may
  // be absent, so has_value turns it into the bool the table holds.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"clear", [&] { return device().clear(Color(1.0f)); }},
      {"setViewport", [&] { return device().setViewport(PixelRect{0, 0, 1, 1}); }},
      {"readPixels", [&] { return device().readPixels(PixelRect{0, 0, 1, 1}, *pixels); }},
      {"readPixels", [&] { return device().readPixels().has_value(); }},
      {"blit", [&] { return device().copy(*source); }},
      {"drawQuad", [&] { return device().drawQuad(QuadDraw{}); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // A fresh capture for each call keeps the expected count at one; a single capture around the
    // loop would add up over the calls.
    LogCapture log;
    EXPECT_FALSE(call());
    const auto errors = log.lines(LogLevel::Error);
    // ASSERT leaves the test here when nothing was logged, before errors[0] would index an empty
    // list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(name), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("no render target is active"), std::string::npos) << errors[0];
  }
}

// Nothing is cleared before the read, so the zero bytes are the texture's starting contents. GL
// leaves newly allocated storage undefined unless data is supplied, so creation has to fill it.
TEST_F(RenderTest, NewRenderTextureIsTransparentBlack) {
  activeTarget(3, 2);
  const CpuTexture pixels = readBack();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgbaAt(pixels, x, y), (Rgba{0, 0, 0, 0}));
  }
}

// Pairs the colour passed to clear with the bytes expected back: each channel times 255, rounded
// to nearest. 0.2 gives 51; 0.5 gives 127.5, expected as 128.
struct ClearCase {
  Color color;
  Rgba bytes;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ClearCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ClearCase& c, std::ostream* out) {
  *out << "colour (" << c.color.r << ", " << c.color.g << ", " << c.color.b << ", " << c.color.a
       << ")";
}

// Joins the device fixture with the parameter interface, so each ClearCase runs as a separate test
// with its own fixture object.
class ClearTest : public RenderTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearTest, ClearedTargetReadsBackTheColour) {
  const RenderTexture target = activeTarget(5, 3);
  ASSERT_TRUE(device().clear(GetParam().color));
  const CpuTexture pixels = readBack();
  // The size is asserted before the loops so that they cannot ask for texels outside a smaller
  // texture.
  ASSERT_EQ(pixels.width(), 5);
  ASSERT_EQ(pixels.height(), 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(rgbaAt(pixels, x, y), GetParam().bytes) << x << "," << y;
    }
  }
  // The float view is compared with the stored byte over 255, not with the colour asked for: 0.5
  // is stored as 128 and reads back as about 0.50196, far outside the 1e-6 tolerance. (4, 2) is
  // the last texel of the 5 x 3 target.
  const Color texel = pixels.texel(4, 2);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(texel[c], GetParam().bytes[c] / 255.0f, 1e-6f);
}

// The half-transparent white case checks more than rounding: its colour channels must stay 255,
// which shows that clear does not multiply them by alpha.
INSTANTIATE_TEST_SUITE_P(
    Colours, ClearTest,
    ::testing::Values(ClearCase{Color(1.0f, 0.0f, 0.0f, 1.0f), Rgba{255, 0, 0, 255}},
                      ClearCase{Color(0.0f, 0.0f, 0.0f, 0.0f), Rgba{0, 0, 0, 0}},
                      ClearCase{Color(0.2f, 0.4f, 0.6f, 0.8f), Rgba{51, 102, 153, 204}},
                      ClearCase{Color(1.0f, 1.0f, 1.0f, 0.5f), Rgba{255, 255, 255, 128}}));

// GL bounds a clear by the scissor box, not by the viewport, so the device has to confine it
// itself. Otherwise the second clear would turn the whole target red.
TEST_F(RenderTest, ClearStaysInsideTheViewport) {
  activeTarget(4, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 1.0f, 1.0f)));
  ASSERT_TRUE(device().setViewport(PixelRect{2, 0, 2, 4}));
  ASSERT_TRUE(device().clear(Color(1.0f, 0.0f, 0.0f, 1.0f)));
  const CpuTexture pixels = readBack();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Rgba expected = x >= 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
      EXPECT_EQ(rgbaAt(pixels, x, y), expected)
          << x << "," << y;
    }
  }
}

TEST_F(RenderTest, TexelReadAtAKnownPositionCountsRowsFromTheBottom) {
  // Viewport y is measured from the target's bottom by GL's own definition; a pixel cleared
  // there must come back at the same (x, y) of the CPU texture, which has row 0 at the bottom.
  activeTarget(4, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 1.0f, 1.0f)));
  // One pixel in column 1 of row 0. A read-back with its rows flipped would put the red at (1, 3)
  // instead.
  ASSERT_TRUE(device().setViewport(PixelRect{1, 0, 1, 1}));
  ASSERT_TRUE(device().clear(Color(1.0f, 0.0f, 0.0f, 1.0f)));
  const CpuTexture pixels = readBack();
  EXPECT_EQ(pixels.texel(1, 0), Color(1.0f, 0.0f, 0.0f, 1.0f)) << "the lower-left region";
  EXPECT_EQ(pixels.texel(1, 3), Color(0.0f, 0.0f, 1.0f, 1.0f)) << "the top row is untouched";
  EXPECT_EQ(pixels.texel(0, 0), Color(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(RenderTest, SetTargetResetsTheViewportToTheWholeTarget) {
  const RenderTexture first = activeTarget(8, 4);
  ASSERT_TRUE(device().setViewport(PixelRect{1, 1, 2, 2}));
  EXPECT_EQ(device().viewport(), (PixelRect{1, 1, 2, 2}));
  // The old viewport {1, 1, 2, 2} would still fit a 3 x 5 target, so seeing {0, 0, 3, 5} proves a
  // reset and not a mere clamp.
  const RenderTexture second = activeTarget(3, 5);
  EXPECT_EQ(device().viewport(), (PixelRect{0, 0, 3, 5}));
  EXPECT_EQ(*device().target(), second);
  device().clearTarget();
  EXPECT_EQ(device().target(), nullptr);
  EXPECT_TRUE(device().viewport().empty());
}

TEST_F(RenderTest, ViewportOutsideTheTargetIsRefused) {
  activeTarget(4, 4);
  // In order: 5 columns on a target of 4, a negative x, 3 + 2 = 5 past the right edge, and a zero
  // width. The viewport set along with the target must survive each refusal.
  for (const PixelRect& rect : {PixelRect{0, 0, 5, 4}, PixelRect{-1, 0, 2, 2},
                                PixelRect{3, 3, 2, 1}, PixelRect{0, 0, 0, 4}}) {
    LogCapture log;
    EXPECT_FALSE(device().setViewport(rect));
    EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
    EXPECT_EQ(device().viewport(), (PixelRect{0, 0, 4, 4}));
  }
}

TEST_F(RenderTest, ReadPixelsCopiesARectangleToAnOffset) {
  activeTarget(4, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 0.0f, 1.0f)));
  // Turns column 2 of rows 1 and 2 green. The read below moves target (x, y) to destination (x, y
  // - 1), so green arrives at (2, 0) and (2, 1), with black beside it in column 1.
  ASSERT_TRUE(device().setViewport(PixelRect{2, 1, 1, 2}));
  ASSERT_TRUE(device().clear(Color(0.0f, 1.0f, 0.0f, 1.0f)));
  auto destination = CpuTexture::create(3, 3);
  destination->fill(Color(1.0f, 1.0f, 1.0f, 1.0f));
  // Target pixels (1..2, 1..2) land at destination (1..2, 0..1).
  ASSERT_TRUE(device().readPixels(PixelRect{1, 1, 2, 2}, *destination, 1, 0));
  const Rgba black{0, 0, 0, 255};
  const Rgba green{0, 255, 0, 255};
  const Rgba white{255, 255, 255, 255};
  // This texel and (2, 2) lie outside the written rectangle, so they must keep the white fill.
  EXPECT_EQ(rgbaAt(*destination, 0, 0), white);
  EXPECT_EQ(rgbaAt(*destination, 1, 0), black);
  EXPECT_EQ(rgbaAt(*destination, 2, 0), green);
  EXPECT_EQ(rgbaAt(*destination, 1, 1), black);
  EXPECT_EQ(rgbaAt(*destination, 2, 1), green);
  EXPECT_EQ(rgbaAt(*destination, 2, 2), white);
}

TEST_F(RenderTest, ReadPixelsOutOfBoundsChangesNothing) {
  activeTarget(4, 4);
  // Red makes a refused read that still wrote something visible in the destination.
  ASSERT_TRUE(device().clear(Color(1.0f, 0.0f, 0.0f, 1.0f)));
  auto destination = CpuTexture::create(2, 2);
  const CpuTexture before = *destination;
  struct Case {
    PixelRect source;
    int destX;
    int destY;
  };
  // In order: the source passes the target's edge (3 + 2 > 4); the offset pushes it past the
  // destination (1 + 2 > 2); the source fits the target but is wider than the destination; the
  // offset is negative.
  for (const Case& c : {Case{{3, 3, 2, 2}, 0, 0}, Case{{0, 0, 2, 2}, 1, 0},
                        Case{{0, 0, 3, 1}, 0, 0}, Case{{0, 0, 1, 1}, -1, 0}}) {
    LogCapture log;
    EXPECT_FALSE(device().readPixels(c.source, *destination, c.destX, c.destY));
    EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
    EXPECT_EQ(*destination, before);
  }
}

TEST_F(RenderTest, DepthTargetIsCompleteAndClears) {
  const RenderTexture target = activeTarget(4, 2, DepthBuffer::Depth24);
  EXPECT_TRUE(target.hasDepth());
  ASSERT_TRUE(device().clear(Color(0.0f, 1.0f, 1.0f, 1.0f)));
  EXPECT_EQ(rgbaAt(readBack(), 3, 1), (Rgba{0, 255, 255, 255}));
}

TEST_F(RenderTest, BadTextureSizesAreRefused) {
  // Zero and negative sizes, then a width of 1048576, which is positive and so has to be refused
  // for being too large.
  for (auto [width, height] : {std::pair{0, 4}, std::pair{4, -1}, std::pair{1 << 20, 1}}) {
    LogCapture log;
    EXPECT_FALSE(Texture::create(device(), width, height));
    EXPECT_FALSE(RenderTexture::create(device(), width, height));
    // One error at least from each of the two creates; further lines are allowed.
    EXPECT_GE(log.countLevel(LogLevel::Error), 2u);
  }
}

TEST_F(RenderTest, UploadOfAnotherSizeIsRefusedAndKeepsTheTexels) {
  auto texture = Texture::create(device(), solid(2, 2, Color(1.0f, 0.0f, 0.0f, 1.0f)),
                                 {FilterMode::Point, WrapMode::Clamp});
  ASSERT_TRUE(texture);
  {
    LogCapture log;
    EXPECT_FALSE(texture->upload(solid(3, 2, Color(0.0f, 1.0f, 0.0f, 1.0f))));
    EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  }
  activeTarget(2, 2);
  ASSERT_TRUE(device().copy(*texture));
  // Still red after the refused green upload, so the size is checked before any texel is replaced.
  EXPECT_EQ(rgbaAt(readBack(), 0, 0), (Rgba{255, 0, 0, 255}));
  ASSERT_TRUE(texture->upload(solid(2, 2, Color(0.0f, 1.0f, 0.0f, 1.0f))));
  ASSERT_TRUE(device().copy(*texture));
  EXPECT_EQ(rgbaAt(readBack(), 1, 1), (Rgba{0, 255, 0, 255}));
}

// The texture and the target are still held when the device goes. Upload must then report an
// error, and the two resets at the end must be able to destroy the objects with no device left.
TEST_F(RenderTest, ResourcesOutlivingTheDeviceOnlyLetGo) {
  auto texture = Texture::create(device(), solid(2, 2, Color(1.0f)));
  auto target = RenderTexture::create(device(), 2, 2);
  ASSERT_TRUE(texture && target);
  device_.reset();
  LogCapture log;
  EXPECT_FALSE(texture->upload(solid(2, 2, Color(0.0f))));
  EXPECT_TRUE(anyLineContains(log.lines(LogLevel::Error), "graphics device is gone"));
  texture.reset();
  target.reset();
}

}  // namespace
}  // namespace engine::render
