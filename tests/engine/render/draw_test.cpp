/*
 * Draws small pictures through the graphics device and reads them back to check where pixels land
 * and what colour they get. Pixels go from a CpuTexture into a Texture, are copied or drawn as a
 * quad into the active target, and return through readBack for comparison. So a test activates a
 * target before it draws, and draws before it reads. Comparisons are exact where values are whole
 * bytes, and go through nearRgba where blending, tinting or filtering rounds. The last test
 * instead compares the GL state before and after a list of device calls.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "engine/render/shader_library.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_fixture.h"

namespace engine::render {
namespace {

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};

// A texture whose every texel is different: r grows with x, g with y.
CpuTexture gradient(int width, int height) {
  auto pixels = CpuTexture::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Multiples of 60 are whole bytes, so texel (3, 2) holds r 180 and g 120 with nothing lost
      // to rounding. Sides above 6 would break the uniqueness, since 300 and 360 both clamp to
      // 255.
      pixels->setTexel(x, y, Color(x * 60 / 255.0f, y * 60 / 255.0f, 0.5f, 1.0f));
    }
  }
  return *pixels;
}

TEST_F(RenderTest, CopyKeepsEveryTexelWhereItWas) {
  const CpuTexture pixels = gradient(4, 3);
  auto source = Texture::create(device(), pixels, {FilterMode::Point, WrapMode::Clamp});
  ASSERT_TRUE(source);
  activeTarget(4, 3);
  // Target and texture are both 4 x 3 and sampling is by point, so each pixel centre falls on a
  // texel centre and the copy can be compared exactly.
  ASSERT_TRUE(device().copy(*source));
  const CpuTexture back = readBack();
  EXPECT_EQ(back, pixels);
  // Row 0 of the upload is the bottom row of the picture: drawn into the bottom pixel row of
  // the target alone, it shows the CPU texture's row 0.
  QuadDraw quad;
  quad.position = {0.0f, 0.0f};
  quad.size = {4.0f, 1.0f};
  quad.texture = &*source;
  quad.uvRect = {0.0f, 0.0f, 1.0f, 1.0f / 3.0f};
  quad.blend = BlendMode::Opaque;
  ASSERT_TRUE(device().clear(Color(0.0f)));
  ASSERT_TRUE(device().drawQuad(quad));
  const CpuTexture bottom = readBack();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(rgbaAt(bottom, x, 0), rgbaAt(pixels, x, 0)) << x;
  EXPECT_EQ(rgbaAt(bottom, 0, 1), (Rgba{0, 0, 0, 0}));
}

TEST_F(RenderTest, BlitIntoARectangleLeavesTheRestOfTheTarget) {
  auto source = Texture::create(device(), solid(2, 2, Color(1.0f, 0.0f, 0.0f, 1.0f)));
  ASSERT_TRUE(source);
  activeTarget(8, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 0.0f, 1.0f)));
  // An eye's half of the screen.
  ASSERT_TRUE(device().copy(*source, PixelRect{4, 0, 4, 4}));
  const CpuTexture pixels = readBack();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(rgbaAt(pixels, x, y), x >= 4 ? kRed : kBlack);
  }
}

TEST_F(RenderTest, BlitFillsTheCurrentViewportByDefault) {
  auto source = Texture::create(device(), solid(1, 1, Color(1.0f, 0.0f, 0.0f, 1.0f)));
  activeTarget(4, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 0.0f, 1.0f)));
  // Rows count from the bottom: y 2 with height 2 is rows 2 and 3, the upper half, and row 1 keeps
  // the clear colour.
  ASSERT_TRUE(device().setViewport(PixelRect{0, 2, 4, 2}));
  ASSERT_TRUE(device().copy(*source));
  const CpuTexture pixels = readBack();
  EXPECT_EQ(rgbaAt(pixels, 0, 3), kRed);
  EXPECT_EQ(rgbaAt(pixels, 3, 2), kRed);
  EXPECT_EQ(rgbaAt(pixels, 0, 1), kBlack);
}

TEST_F(RenderTest, BlitFromTheActiveTargetIntoItselfIsRefused) {
  const RenderTexture target = activeTarget(2, 2);
  LogCapture log;
  // Sampling a texture while rendering into it is undefined in OpenGL, so the device has to refuse
  // instead of drawing. The second call fails for another reason: its rectangle runs from 1 to 3
  // on a target 2 wide. Each logs one error.
  EXPECT_FALSE(device().copy(target.color()));
  EXPECT_FALSE(device().copy(*Texture::create(device(), solid(1, 1, Color(1.0f))),
                             PixelRect{1, 1, 2, 2}));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

TEST_F(RenderTest, RenderTextureFeedsALaterBlit) {
  // A camera's image going through a filter into another texture, then read on the CPU.
  const RenderTexture camera = activeTarget(4, 4);
  ASSERT_TRUE(device().clear(Color(0.0f, 1.0f, 0.0f, 1.0f)));
  // Activating the second target frees the first for reading; copying camera.color() while it was
  // still the target would be refused.
  activeTarget(2, 2);
  ASSERT_TRUE(device().copy(camera.color()));
  EXPECT_EQ(rgbaAt(readBack(), 0, 0), (Rgba{0, 255, 0, 255}));
}

struct QuadCase {
  const char* label;
  QuadDraw quad;
  // Pixels of an 8x8 target the quad covers, as (x0, y0, x1, y1), ends excluded.
  std::array<int, 4> covered;
};

// Position is the lower-left corner before turning, rotation is in degrees with counter-clockwise
// positive, and the pivot is a point in the same coordinates as position, not an offset within the
// quad. With no texture the tint alone gives the colour.
QuadDraw redQuad(glm::vec2 position, glm::vec2 size, float rotation = 0.0f,
                 glm::vec2 pivot = glm::vec2(0.0f)) {
  QuadDraw quad;
  quad.position = position;
  quad.size = size;
  quad.tint = Color(1.0f, 0.0f, 0.0f, 1.0f);
  quad.rotation = rotation;
  quad.pivot = pivot;
  return quad;
}

void PrintTo(const QuadCase& c, std::ostream* out) { *out << c.label; }

class QuadTest : public RenderTest, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(QuadTest, CoversExactlyItsPixels) {
  activeTarget(8, 8);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 0.0f, 1.0f)));
  ASSERT_TRUE(device().drawQuad(GetParam().quad));
  const CpuTexture pixels = readBack();
  const auto [x0, y0, x1, y1] = GetParam().covered;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      EXPECT_EQ(rgbaAt(pixels, x, y), inside ? kRed : kBlack) << "pixel " << x << "," << y;
    }
  }
}

// A clockwise quarter turn sends an offset (dx, dy) from the pivot to (dy, -dx): the 4 x 2 quad at
// (2, 2) then spans x 2 to 4 and y -2 to 2, of which the target keeps y 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, QuadTest,
    ::testing::Values(
        QuadCase{"Plain", redQuad({2, 1}, {3, 2}), {2, 1, 5, 3}},
        QuadCase{"WholeTarget", redQuad({0, 0}, {8, 8}), {0, 0, 8, 8}},
        // (2, 2)..(6, 4) turned a quarter counter-clockwise about (2, 2) spans x 0..2, y 2..6.
        QuadCase{"QuarterTurnCounterClockwise", redQuad({2, 2}, {4, 2}, 90.0f, {2, 2}),
                 {0, 2, 2, 6}},
        QuadCase{"QuarterTurnClockwise", redQuad({2, 2}, {4, 2}, -90.0f, {2, 2}), {2, 0, 4, 2}},
        // Half a turn about its own centre covers the same pixels.
        QuadCase{"HalfTurnAboutCentre", redQuad({2, 1}, {4, 2}, 180.0f, {4, 2}), {2, 1, 6, 3}},
        QuadCase{"PartlyOutside", redQuad({6, 6}, {4, 4}), {6, 6, 8, 8}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RenderTest, QuadPositionsCountFromTheViewportCorner) {
  activeTarget(8, 8);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 0.0f, 1.0f)));
  ASSERT_TRUE(device().setViewport(PixelRect{4, 4, 4, 4}));
  // The quad covers pixels 4 and 5 on both axes, because the viewport's 4 is added to its
  // position; (6, 6) is inside the viewport but past the quad.
  ASSERT_TRUE(device().drawQuad(redQuad({0, 0}, {2, 2})));
  const CpuTexture pixels = readBack();
  EXPECT_EQ(rgbaAt(pixels, 4, 4), kRed);
  EXPECT_EQ(rgbaAt(pixels, 5, 5), kRed);
  EXPECT_EQ(rgbaAt(pixels, 6, 6), kBlack);
  EXPECT_EQ(rgbaAt(pixels, 0, 0), kBlack);
}

struct UvCase {
  // Lower-left u and v, then width and height: (0.5, 0, 0.5, 0.5) is the lower-right quarter,
  // texel (1, 0) of a 2 x 2 texture.
  glm::vec4 uvRect;
  int texelX;
  int texelY;
};

void PrintTo(const UvCase& c, std::ostream* out) {
  *out << "uv rect (" << c.uvRect.x << ", " << c.uvRect.y << ", " << c.uvRect.z << ", "
       << c.uvRect.w << ")";
}

class QuadUvTest : public RenderTest, public ::testing::WithParamInterface<UvCase> {};

TEST_P(QuadUvTest, UvRectPicksThePartOfTheTextureShown) {
  const CpuTexture pixels = gradient(2, 2);
  // Point sampling, so the quarter shown is one texel and fills all 16 pixels with a single
  // colour; bilinear sampling would mix in the neighbours.
  auto texture = Texture::create(device(), pixels, {FilterMode::Point, WrapMode::Clamp});
  activeTarget(4, 4);
  QuadDraw quad;
  quad.size = {4.0f, 4.0f};
  quad.texture = &*texture;
  quad.uvRect = GetParam().uvRect;
  ASSERT_TRUE(device().drawQuad(quad));
  const CpuTexture back = readBack();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rgbaAt(back, x, y), rgbaAt(pixels, GetParam().texelX, GetParam().texelY));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Quarters, QuadUvTest,
                         ::testing::Values(UvCase{{0.0f, 0.0f, 0.5f, 0.5f}, 0, 0},
                                           UvCase{{0.5f, 0.0f, 0.5f, 0.5f}, 1, 0},
                                           UvCase{{0.0f, 0.5f, 0.5f, 0.5f}, 0, 1},
                                           UvCase{{0.5f, 0.5f, 0.5f, 0.5f}, 1, 1}));

TEST_F(RenderTest, TintMultipliesTheQuadTexture) {
  auto texture = Texture::create(device(), solid(1, 1, Color(200 / 255.0f, 100 / 255.0f, 1.0f, 1.0f)));
  activeTarget(2, 2);
  QuadDraw quad;
  quad.size = {2.0f, 2.0f};
  quad.texture = &*texture;
  quad.tint = Color(0.5f, 0.5f, 0.2f, 1.0f);
  ASSERT_TRUE(device().drawQuad(quad));
  EXPECT_TRUE(nearRgba(rgbaAt(readBack(), 1, 1), Rgba{100, 50, 51, 255}));
}

TEST_F(RenderTest, AlphaBlendMixesWithTheTargetAndOpaqueReplacesIt) {
  activeTarget(2, 1);
  QuadDraw quad;
  quad.size = {2.0f, 1.0f};
  quad.tint = Color(1.0f, 0.0f, 0.0f, 0.25f);
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 1.0f, 1.0f)));
  ASSERT_TRUE(device().drawQuad(quad));
  // Red is 0.25 x 255 = 64 and blue 0.75 x 255 = 191. Alpha is expected to stay 255, which needs
  // the source alpha added unweighted: 0.25 + 0.75 x 1 = 1. Weighted by itself it would give
  // 0.8125, or 207.
  EXPECT_TRUE(nearRgba(rgbaAt(readBack(), 0, 0), Rgba{64, 0, 191, 255}));
  quad.blend = BlendMode::Opaque;
  ASSERT_TRUE(device().clear(Color(0.0f, 0.0f, 1.0f, 1.0f)));
  ASSERT_TRUE(device().drawQuad(quad));
  EXPECT_TRUE(nearRgba(rgbaAt(readBack(), 0, 0), Rgba{255, 0, 0, 64}));
}

TEST_F(RenderTest, QuadThroughAMaterialGetsItsTextureAndTint) {
  ShaderLibrary library;
  // Swaps red and blue, so the result shows the material ran.
  auto shader = library.add(device(), "Test/Swap", R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = (texture(_MainTex, v_uv) * _Color).bgra; }
)");
  ASSERT_TRUE(shader);
  ShaderParameters material(*shader);
  auto texture = Texture::create(device(), solid(1, 1, Color(1.0f, 0.5f, 0.0f, 1.0f)));
  activeTarget(2, 2);
  QuadDraw quad;
  quad.size = {2.0f, 2.0f};
  quad.texture = &*texture;
  quad.tint = Color(1.0f, 1.0f, 1.0f, 1.0f);
  quad.blend = BlendMode::Opaque;
  // The test sets neither _MainTex nor _Color on the material; drawQuad fills them from the quad's
  // texture and tint. The colour (255, 128, 0) then comes out reversed.
  ASSERT_TRUE(device().drawQuad(quad, material));
  EXPECT_TRUE(nearRgba(rgbaAt(readBack(), 0, 0), Rgba{0, 128, 255, 255}));
}

struct SamplingCase {
  const char* label;
  FilterMode filter;
  WrapMode wrap;
  // Drawn across a 4x1 target: the u range shown of a black-and-white 2x1 texture.
  float uWidth;
  std::array<int, 4> red;
};

void PrintTo(const SamplingCase& c, std::ostream* out) { *out << c.label; }

class SamplingTest : public RenderTest, public ::testing::WithParamInterface<SamplingCase> {};

TEST_P(SamplingTest, FilterAndWrapDecideTheTexels) {
  auto pixels = CpuTexture::create(2, 1);
  pixels->setTexel(0, 0, Color(0.0f, 0.0f, 0.0f, 1.0f));
  pixels->setTexel(1, 0, Color(1.0f, 0.0f, 0.0f, 1.0f));
  // Made with other modes, so the setters are what is tested.
  auto texture = Texture::create(device(), *pixels, {FilterMode::Bilinear, WrapMode::Mirror});
  ASSERT_TRUE(texture);
  texture->setFilter(GetParam().filter);
  texture->setWrap(GetParam().wrap);
  EXPECT_EQ(texture->filter(), GetParam().filter);
  EXPECT_EQ(texture->wrap(), GetParam().wrap);
  activeTarget(4, 1);
  QuadDraw quad;
  quad.size = {4.0f, 1.0f};
  quad.texture = &*texture;
  // With uWidth 2 the pixel centres fall at u 0.25, 0.75, 1.25 and 1.75. The last two take the
  // edge texel when clamped, act as 0.25 and 0.75 when repeated, and as 0.75 and 0.25 when
  // mirrored.
  quad.uvRect = {0.0f, 0.0f, GetParam().uWidth, 1.0f};
  ASSERT_TRUE(device().drawQuad(quad));
  const CpuTexture back = readBack();
  for (int x = 0; x < 4; ++x) {
    EXPECT_TRUE(nearRgba(rgbaAt(back, x, 0), Rgba{GetParam().red[x], 0, 0, 255})) << "x = " << x;
  }
}

// In the bilinear case the second pixel is at u 0.375, a quarter of the way from 0.25 to 0.75, so
// 0.25 x 255 = 64; the third is three quarters along, 191.
INSTANTIATE_TEST_SUITE_P(
    Modes, SamplingTest,
    ::testing::Values(
        SamplingCase{"Point", FilterMode::Point, WrapMode::Clamp, 1.0f, {0, 0, 255, 255}},
        // Texel centres at u = 0.25 and 0.75; pixel centres at 0.125 .. 0.875.
        SamplingCase{"Bilinear", FilterMode::Bilinear, WrapMode::Clamp, 1.0f, {0, 64, 191, 255}},
        SamplingCase{"Clamp", FilterMode::Point, WrapMode::Clamp, 2.0f, {0, 255, 255, 255}},
        SamplingCase{"Repeat", FilterMode::Point, WrapMode::Repeat, 2.0f, {0, 255, 0, 255}},
        SamplingCase{"Mirror", FilterMode::Point, WrapMode::Mirror, 2.0f, {0, 255, 255, 0}}),
    [](const auto& info) { return std::string(info.param.label); });

// The GL state a caller may have set, as the device must leave it.
struct GlState {
  GLint program, vertexArray, arrayBuffer, activeTexture, texture0, texture1, drawFramebuffer,
      readFramebuffer, packBuffer, unpackAlignment, packAlignment, packRowLength;
  std::array<GLint, 4> viewport, scissor;
  std::array<GLfloat, 4> clearColor;
  std::array<GLboolean, 4> colorMask;
  GLint blendSrc, blendDst, blendEquation;
  GLboolean blend, depthTest, scissorTest, cullFace;

  static GlState read() {
    // Zeroed first, so a query that GL rejects leaves 0 and not an indeterminate value in the
    // comparison.
    GlState s{};
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // Texture bindings belong to a unit, so each unit has to be selected before it is asked. The
    // unit saved above goes back afterwards; otherwise taking the snapshot would itself change the
    // state being checked.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture1);
    glActiveTexture(static_cast<GLenum>(s.activeTexture));
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.packBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &s.packRowLength);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor.data());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask.data());
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDst);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquation);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    return s;
  }
  // Compares each member, so a new field takes part by itself, but read() must fill it or it will
  // be 0 on both sides.
  bool operator==(const GlState&) const = default;
};

TEST_F(RenderTest, CallsLeaveTheGlStateAsTheyFoundIt) {
  const RenderTexture target = activeTarget(4, 4);
  auto other = RenderTexture::create(device(), 4, 4);
  auto texture = Texture::create(device(), solid(2, 2, Color(1.0f)));
  ShaderLibrary library;
  auto shader = library.add(device(), "Test/Copy", R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform sampler2D _Second;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * texture(_Second, v_uv); }
)");
  ASSERT_TRUE(other && texture && shader);
  ShaderParameters material(*shader);
  auto pixels = CpuTexture::create(4, 4);

  // Someone else's GL state, unlike anything the device sets.
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glUseProgram(shader->nativeHandle());
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, other->color().nativeHandle());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture->nativeHandle());
  glViewport(1, 1, 2, 3);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 0, 1, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 2);
  // With 7 pixels to a row, a 4 x 4 RGBA read would put rows 28 bytes apart and need 3 x 28 + 16 =
  // 100 bytes where the pixels take 64, so readPixels has to use pack settings of its own and then
  // restore these.
  glPixelStorei(GL_PACK_ROW_LENGTH, 7);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, other->nativeFramebuffer());
  // An error raised by the setup has to stop the test here, or it would be blamed on the first
  // call in the list.
  ASSERT_TRUE(device().checkErrors("setting up foreign state"));
  // Taken after the textures and shader exist and the foreign state is set. Each call below is
  // compared with this one snapshot, so a call that leaks state can also fail the calls after it.
  const GlState before = GlState::read();

  QuadDraw quad;
  quad.size = {2.0f, 2.0f};
  quad.texture = &*texture;
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"clear", [&] { return device().clear(Color(1.0f)); }},
      {"blit", [&] { return device().blit(*texture, material); }},
      {"copy", [&] { return device().copy(*texture, PixelRect{0, 0, 2, 2}); }},
      {"drawQuad", [&] { return device().drawQuad(quad); }},
      {"drawQuad material", [&] { return device().drawQuad(quad, material); }},
      {"readPixels", [&] { return device().readPixels(PixelRect{0, 0, 4, 4}, *pixels); }},
      {"Texture::create", [&] { return Texture::create(device(), 3, 3).has_value(); }},
      {"Texture::upload", [&] { return texture->upload(solid(2, 2, Color(0.5f))); }},
      {"Texture::setFilter", [&] { texture->setFilter(FilterMode::Point); return true; }},
      {"RenderTexture::create", [&] { return RenderTexture::create(device(), 2, 2, DepthBuffer::Depth24).has_value(); }},
      {"Shader::compile", [&] { return library.add(device(), "Test/Again", R"(#version 300 es
precision highp float;
uniform sampler2D _A;
uniform sampler2D _B;
out vec4 fragColor;
void main() { fragColor = texture(_A, vec2(0.5)) + texture(_B, vec2(0.5)); }
)").has_value(); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_TRUE(call()) << name;
    EXPECT_TRUE(GlState::read() == before) << name << " changed the GL state";
    EXPECT_TRUE(device().checkErrors(name));
  }
  // The device's own record of the target is not part of GlState, so it is checked apart.
  EXPECT_EQ(*device().target(), target);

  glDeleteBuffers(1, &buffer);
  // Unbinds the framebuffer and program before the locals go out of scope; GL keeps a deleted
  // program alive as long as it is current.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
}

}  // namespace
}  // namespace engine::render
