/*
 * Compiles small fragment shaders on a graphics device and checks the colours they draw, the
 * parameters they accept and the errors they log. A source text goes through the library to become
 * a Shader, a ShaderParameters set holds the values for it, and a blit of a solid colour into a
 * 2x2 target gives one texel to compare. The target has to be active before the blit, and the
 * pixels are read after it. Expected bytes are the channel value times 255, with one step of
 * tolerance for rounding. Several parameter sets can share one shader, so some tests check that
 * neither values nor failed compiles leak from one use to the next.
 */
#include "engine/render/shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/log.h"
#include "engine/render/shader_library.h"
#include "engine/render/texture.h"
#include "tests/support/allocation_counter.h"
#include "tests/engine/render/render_fixture.h"

namespace engine::render {
namespace {

// The blit's source arrives as _MainTex, so the result is source times tint, channel by channel.
constexpr std::string_view kTintFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Tint;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * _Tint; }
)";

// Never samples the source, so the red byte depends on _k alone, whatever colour is blitted.
constexpr std::string_view kLevelFragment = R"(#version 300 es
precision highp float;
uniform float _k;
out vec4 fragColor;
void main() { fragColor = vec4(_k, 0.0, 0.0, 1.0); }
)";

// One channel per kind of parameter; the matrix picks column 1, row 0, so a transposed upload
// reads the wrong element.
constexpr std::string_view kKindsFragment = R"(#version 300 es
precision highp float;
uniform float _f;
uniform int _i;
uniform vec2 _v;
uniform mat4 _m;
out vec4 fragColor;
void main() { fragColor = vec4(_f, float(_i) / 4.0, _v.y, (_m * vec4(0.0, 1.0, 0.0, 0.0)).x); }
)";

// A product makes an overlay of 1.0 neutral, which lets a test tell a white default from a black
// one.
constexpr std::string_view kTwoTextureFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform sampler2D _Overlay;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * texture(_Overlay, v_uv); }
)";

class ShaderTest : public RenderTest {
 protected:
  Shader compiled(std::string_view name, std::string_view fragment) {
    // Only a fragment stage is passed, so v_uv has to come from the vertex stage the library
    // supplies. The shader also stays in the library under this name, and compiling another text
    // under the same name replaces it.
    auto shader = library_.add(device(), name, fragment);
    EXPECT_TRUE(shader) << name;
    return *shader;
  }

  // Blits a solid source of `color` into a fresh 2x2 target through `material`; the texel read.
  Rgba blitSolid(const ShaderParameters& material, const Color& color) {
    auto source = Texture::create(device(), solid(2, 2, color));
    EXPECT_TRUE(source);
    // The returned target is dropped at once, so the blit and the read both rely on it staying the
    // device's active target.
    activeTarget(2, 2);
    EXPECT_TRUE(device().blit(*source, material));
    // The source is one solid colour, so a single texel stands for the whole target.
    return rgbaAt(readBack(), 1, 0);
  }

  ShaderLibrary library_;
};

TEST_F(ShaderTest, BlitThroughATintingShaderGivesTheTintedTexel) {
  ShaderParameters material(compiled("Test/Tint", kTintFragment));
  ASSERT_TRUE(material.setColor("_Tint", Color(0.5f, 1.0f, 0.2f, 1.0f)));
  // 200 * 0.5 = 100, 100 * 1 = 100, 50 * 0.2 = 10.
  EXPECT_TRUE(nearRgba(blitSolid(material, Color(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f)),
                       Rgba{100, 100, 10, 255}));
}

TEST_F(ShaderTest, UniformSetByNameChangesTheOutput) {
  const Shader shader = compiled("Test/Level", kLevelFragment);
  // 0.25 gives 0.25 * 255 + 0.5 = 64.25, cut to 64, and 0.55 gives 140.75, cut to 140. The cast
  // drops the fraction, so the added half makes it round to nearest.
  for (float k : {0.0f, 0.25f, 0.55f, 1.0f}) {
    ShaderParameters material(shader);
    ASSERT_TRUE(material.setFloat("_k", k));
    // Exact comparison is right here: the value is read back from the parameter set, not from the
    // 8-bit target.
    EXPECT_EQ(material.getFloat("_k"), k);
    EXPECT_TRUE(nearRgba(blitSolid(material, Color(1.0f)),
                         Rgba{static_cast<int>(k * 255.0f + 0.5f), 0, 0, 255}))
        << "k = " << k;
  }
}

TEST_F(ShaderTest, ParameterSetsSharingAShaderKeepTheirOwnValues) {
  const Shader shader = compiled("Test/Level", kLevelFragment);
  ShaderParameters low(shader);
  ShaderParameters high(shader);
  ShaderParameters unset(shader);
  ASSERT_TRUE(low.setFloat("_k", 0.2f));
  ASSERT_TRUE(high.setFloat("_k", 0.8f));
  // Uniform values belong to the GL program, which all three sets share, so each blit has to
  // upload its own set's values. 0.8 * 255 = 204 and 0.2 * 255 = 51. The set without a value is
  // drawn last on purpose, when the program has just held 0.2.
  EXPECT_TRUE(nearRgba(blitSolid(high, Color(1.0f)), Rgba{204, 0, 0, 255}));
  EXPECT_TRUE(nearRgba(blitSolid(low, Color(1.0f)), Rgba{51, 0, 0, 255}));
  EXPECT_TRUE(nearRgba(blitSolid(unset, Color(1.0f)), Rgba{0, 0, 0, 255}))
      << "an unset value is zero, not what the last set left in the program";
}

TEST_F(ShaderTest, EveryKindOfParameterReachesTheShader) {
  ShaderParameters material(compiled("Test/Kinds", kKindsFragment));
  glm::mat4 matrix(0.0f);
  // glm indexes a matrix by column first, then row.
  matrix[1][0] = 0.6f;  // column 1, row 0
  matrix[0][1] = 0.2f;  // what a transposed upload would read instead
  ASSERT_TRUE(material.setFloat("_f", 0.4f));
  ASSERT_TRUE(material.setInt("_i", 3));
  ASSERT_TRUE(material.setVector("_v", glm::vec2(0.9f, 0.1f)));
  ASSERT_TRUE(material.setMatrix("_m", matrix));
  // Red is 0.4 * 255 = 102, green 3 / 4 * 255 = 191.25, blue 0.1 * 255 = 25.5 and alpha 0.6 * 255
  // = 153; a transposed matrix would give alpha 0.2 * 255 = 51. Red comes out as 102 although
  // alpha is 0.6, so the blit must write its colour without blending.
  EXPECT_TRUE(nearRgba(blitSolid(material, Color(1.0f)), Rgba{102, 191, 26, 153}));
  EXPECT_EQ(material.getInt("_i"), 3);
  // A two-component vector is read back as four components, the rest filled with zeros.
  EXPECT_EQ(material.getVector("_v"), glm::vec4(0.9f, 0.1f, 0.0f, 0.0f));
  EXPECT_EQ(material.getMatrix("_m"), matrix);
}

TEST_F(ShaderTest, UnsetTextureParameterSamplesWhite) {
  ShaderParameters material(compiled("Test/TwoTextures", kTwoTextureFragment));
  const Color source(0.8f, 0.6f, 0.4f, 1.0f);
  // These are the source's own bytes, 0.8 * 255 = 204 and so on, which only an overlay of 1.0 in
  // every channel leaves unchanged.
  EXPECT_TRUE(nearRgba(blitSolid(material, source), Rgba{204, 153, 102, 255}));
  auto half = Texture::create(device(), solid(1, 1, Color(0.5f, 0.5f, 0.5f, 1.0f)));
  ASSERT_TRUE(half);
  ASSERT_TRUE(material.setTexture("_Overlay", *half));
  EXPECT_TRUE(material.getTexture("_Overlay") == half);
  // Half of 204, 153 and 102 is 102, 76.5 and 51; alpha stays at 255 because the overlay's alpha
  // is 1.
  EXPECT_TRUE(nearRgba(blitSolid(material, source), Rgba{102, 77, 51, 255}));
}

TEST_F(ShaderTest, ShaderListsItsUniformsSortedWithMainTextureOnUnitZero) {
  const Shader shader = compiled("Test/TwoTextures", kTwoTextureFragment);
  ASSERT_EQ(shader.uniforms().size(), 2u);
  EXPECT_EQ(shader.uniforms()[0].name, "_MainTex");
  EXPECT_EQ(shader.uniforms()[0].type, UniformType::Texture);
  EXPECT_EQ(shader.uniforms()[0].textureUnit, 0);
  EXPECT_EQ(shader.uniforms()[1].name, "_Overlay");
  EXPECT_EQ(shader.uniforms()[1].textureUnit, 1);
  EXPECT_EQ(shader.textureUnitCount(), 2);
  // The result is a position in the sorted uniforms() list, not a GL location or a texture unit.
  EXPECT_EQ(shader.findUniform("_Overlay"), 1u);
  EXPECT_FALSE(shader.findUniform("_Missing"));
}

TEST_F(ShaderTest, SettingParametersByNameAndDrawingDoNotAllocate) {
  ShaderParameters material(compiled("Test/TwoTextures", kTwoTextureFragment));
  // Names longer than a short string's inline buffer, so that a copy of one would allocate.
  ShaderParameters level(compiled("Test/LongNames", R"(#version 300 es
precision highp float;
uniform float _LensCorrectionStrength;
out vec4 fragColor;
void main() { fragColor = vec4(_LensCorrectionStrength, 0.0, 0.0, 1.0); }
)"));
  auto source = Texture::create(device(), solid(2, 2, Color(1.0f)));
  auto overlay = Texture::create(device(), solid(2, 2, Color(0.5f)));
  ASSERT_TRUE(material.setTexture("_Overlay", *overlay));
  activeTarget(2, 2);
  QuadDraw quad;
  quad.size = {1.0f, 1.0f};
  // The quad holds a pointer to the texture, so source has to outlive every draw made with it.
  quad.texture = &*source;
  // The first draws compile the driver's pipeline variants; the frames after them are the point.
  ASSERT_TRUE(device().blit(*source, material));
  ASSERT_TRUE(device().blit(*source, level));
  ASSERT_TRUE(device().drawQuad(quad));
  // Counting starts only now, after the shaders, textures and target exist. A failing EXPECT in
  // the loop builds a message, which may allocate too, so look at such a failure before blaming
  // the count.
  testing_support::AllocationCounter counter;
  for (int frame = 0; frame < 3; ++frame) {
    // The value differs on every pass, so a setter that skipped equal values would still have to
    // do its work.
    EXPECT_TRUE(level.setFloat("_LensCorrectionStrength", 0.1f * frame));
    // A name the shader lacks must be turned down without allocating as well. The two long names
    // have 23 and 24 characters, more than the inline buffers of 15 in libstdc++ and 22 in libc++.
    EXPECT_FALSE(level.setFloat("_LensCorrectionCubicTerm", 0.55f));
    EXPECT_TRUE(material.setTexture("_Overlay", *overlay));
    EXPECT_TRUE(level.getFloat("_LensCorrectionStrength").has_value());
    EXPECT_TRUE(device().blit(*source, material));
    EXPECT_TRUE(device().blit(*source, level));
    EXPECT_TRUE(device().drawQuad(quad));
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST_F(ShaderTest, NameTheShaderLacksIsQuietAndTypeMismatchIsLogged) {
  ShaderParameters material(compiled("Test/Level", kLevelFragment));
  ASSERT_TRUE(material.setFloat("_k", 0.5f));
  {
    // The inner scope ends this capture before the next one starts, so the quiet calls and the
    // logged ones are counted apart.
    LogCapture log;
    EXPECT_FALSE(material.setFloat("_kcube", 0.55f));
    EXPECT_FALSE(material.getFloat("_kcube"));
    EXPECT_EQ(log.entries().size(), 0u);
  }
  LogCapture log;
  EXPECT_FALSE(material.setVector("_k", glm::vec4(1.0f)));
  // An int is not converted for a float uniform; the setter has to match the declared type.
  EXPECT_FALSE(material.setInt("_k", 1));
  EXPECT_EQ(material.getFloat("_k"), 0.5f) << "a refused set changes nothing";
  const auto errors = log.lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  // The message has to name the parameter, the shader and the type float, enough to find the
  // faulty call from the log alone.
  EXPECT_NE(errors[0].find("\"_k\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Test/Level"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("float"), std::string::npos) << errors[0];
}

// The label serves both as the test's name and as the end of the shader's name; stage is a phrase
// the logged error must contain.
struct BrokenCase {
  const char* label;
  std::string_view vertex;
  std::string_view fragment;
  const char* stage;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.label; }

// ShaderTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BrokenShaderTest : public ShaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenShaderTest, IsRefusedWithItsNameInTheLogAndNothingElseBreaks) {
  const std::string name = std::string("Test/Broken/") + GetParam().label;
  // A working shader already under the name stays when its replacement fails.
  const Shader previous = compiled(name, kTintFragment);
  // The capture starts after the working shader is compiled, so it holds only what the failing add
  // logs.
  LogCapture log;
  EXPECT_FALSE(library_.add(device(), name, GetParam().vertex, GetParam().fragment));
  const auto errors = log.lines(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"" + name + "\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(GetParam().stage), std::string::npos) << errors[0];
  // The driver's own message follows the stage.
  EXPECT_NE(errors[0].find("error", errors[0].find(GetParam().stage)), std::string::npos)
      << errors[0];
  ASSERT_TRUE(library_.find(name));
  EXPECT_EQ(*library_.find(name), previous);
  // A failed compile or link is a status to query, not a GL error, but using the failed program
  // would raise one. Checking here ties such an error to the refused shader rather than to the
  // blit below.
  EXPECT_TRUE(device().checkErrors("a refused shader"));

  ShaderParameters material(*library_.find(name));
  ASSERT_TRUE(material.setColor("_Tint", Color(1.0f, 0.0f, 1.0f, 1.0f)));
  // Drawing proves that the kept shader still runs: 0.5 becomes byte 128, and the magenta tint
  // removes green only.
  EXPECT_TRUE(nearRgba(blitSolid(material, Color(0.5f, 0.5f, 0.5f, 1.0f)), Rgba{128, 0, 128, 255}));
}

// The statement in main lacks its semicolon.
constexpr std::string_view kSyntaxErrorFragment = R"(#version 300 es
precision highp float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0) }
)";

// A comma is missing between the last two numbers.
constexpr std::string_view kSyntaxErrorVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0 1.0); }
)";

// Compiles on its own, but reads a varying the vertex stage never writes.
constexpr std::string_view kUnmatchedFragment = R"(#version 300 es
precision highp float;
in vec2 v_missing;
out vec4 fragColor;
void main() { fragColor = vec4(v_missing, 0.0, 1.0); }
)";

// Each case has one fault, and the stage beside it is one that works elsewhere, so the phrase in
// the log must come from the intended step. The labels become test names, which GoogleTest limits
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, BrokenShaderTest,
    ::testing::Values(
        BrokenCase{"Fragment", kStandardVertexShader, kSyntaxErrorFragment,
                   "fragment stage does not compile"},
        BrokenCase{"Vertex", kSyntaxErrorVertex, kLevelFragment, "vertex stage does not compile"},
        BrokenCase{"Link", kStandardVertexShader, kUnmatchedFragment, "does not link"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShaderTest, LibraryFindsShadersByNameAndReplacesOnReadd) {
  EXPECT_FALSE(library_.find("Test/Level"));
  const Shader first = compiled("Test/Level", kLevelFragment);
  EXPECT_TRUE(library_.contains("Test/Level"));
  EXPECT_EQ(*library_.find("Test/Level"), first);
  EXPECT_EQ(library_.find("Test/Level")->name(), "Test/Level");
  // A different text under the same name, so the lookup can show which of the two programs the
  // library now holds.
  const Shader second = compiled("Test/Level", kTintFragment);
  EXPECT_EQ(library_.size(), 1u);
  EXPECT_EQ(*library_.find("Test/Level"), second);
  EXPECT_FALSE(second == first);
  // The old program still works for whoever holds it.
  ShaderParameters material(first);
  // _k exists only in the first text, so this set would be refused if the handle had switched to
  // the replacement.
  ASSERT_TRUE(material.setFloat("_k", 1.0f));
  EXPECT_TRUE(nearRgba(blitSolid(material, Color(0.0f)), Rgba{255, 0, 0, 255}));
}

}  // namespace
}  // namespace engine::render
