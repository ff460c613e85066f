// Shader files split into passes, and shader names kept inside the shader folder.

#include "engine/render/shader_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/log.h"
#include "engine/render/renderer.h"

namespace engine::render {
namespace {

TEST(ShaderSource, SplitsPassesStagesAndBlending) {
  // The text covers what a parser could trip over: a line ahead of the first stage, an indented
  // directive, a comment inside a stage, and a pass without a vertex stage. Each expected stage
  // text starts after its directive line and runs up to the next directive, with line breaks and
  // comments kept.
  const auto source = parseShaderSource(R"(// a comment before any stage
@vertex
#version 300 es
void main() { gl_Position = vec4(0.0); }
@fragment
#version 300 es
void main() {}
@pass
  @blend alpha
@fragment
#version 300 es
// second
)",
                                        "test");
  ASSERT_TRUE(source);
  ASSERT_EQ(source->passes.size(), 2u);
  EXPECT_TRUE(source->passes[0].drawsMeshes());
  EXPECT_EQ(source->passes[0].vertex, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  EXPECT_EQ(source->passes[0].fragment, "#version 300 es\nvoid main() {}\n");
  // The first pass has no @blend line, so this is the default; the second pass's @blend does not
  // reach back to it.
  EXPECT_EQ(source->passes[0].blend, BlendMode::Opaque);
  EXPECT_FALSE(source->passes[1].drawsMeshes());
  EXPECT_EQ(source->passes[1].blend, BlendMode::Alpha);
  EXPECT_EQ(source->passes[1].fragment, "#version 300 es\n// second\n");
}

TEST(ShaderSource, LampCountPassesGetTheCountsAfterTheirVersionLine) {
  const auto source =
      parseShaderSource("@lamp_counts\n@vertex\nv\n@fragment\nf\n@pass\n@fragment\ng\n", "test");
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->passes[0].lampCounts);
  EXPECT_FALSE(source->passes[1].lampCounts);
  const std::string defines = "#define DIRECTIONAL_LAMPS 1\n#define POINT_LAMPS 5\n#define SPOT_LAMPS 2\n";
  const LampCounts counts{1, 5, 2};
  // GLSL does not accept a #define ahead of #version, so the defines go after that line even when
  // it is not the first. A version line without a line break gets one added, and text without a
  // version line has the defines put in front.
  EXPECT_EQ(withLampCounts("// lit\n#version 300 es\nvoid main() {}\n", counts),
            "// lit\n#version 300 es\n" + defines + "void main() {}\n");
  EXPECT_EQ(withLampCounts("#version 300 es", counts), "#version 300 es\n" + defines);
  EXPECT_EQ(withLampCounts("void main() {}\n", counts), defines + "void main() {}\n");
}

struct BadSource {
  const char* label;
  const char* text;
  // The whole expected log line, compared for equality, not only a line number.
  const char* line;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// case. The suite below has no name generator, so its tests are otherwise told apart by index
// only.
void PrintTo(const BadSource& c, std::ostream* out) { *out << c.label; }

class BadSourceTest : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadSourceTest, IsRefusedWithTheLineNamed) {
  LogCapture log;
  EXPECT_FALSE(parseShaderSource(GetParam().text, "broken"));
  ASSERT_EQ(log.lines(LogLevel::Error).size(), 1u);
  EXPECT_EQ(log.lines(LogLevel::Error).front(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadSourceTest,
    ::testing::Values(
        BadSource{"Empty", "", "Shader \"broken\", line 1: no fragment stage in the file"},
        BadSource{"VertexOnly", "@vertex\nx\n",
                  "Shader \"broken\", line 3: the last pass has no fragment stage"},
        BadSource{"PassWithoutFragment", "@fragment\nx\n@pass\n@pass\n",
                  "Shader \"broken\", line 4: a pass ends without a fragment stage"},
        BadSource{"TwoFragments", "@fragment\nx\n@fragment\n",
                  "Shader \"broken\", line 3: a second fragment stage in one pass"},
        BadSource{"UnknownDirective", "@geometry\n", "Shader \"broken\", line 1: unknown directive @geometry"},
        BadSource{"UnknownBlend", "@blend add\n@fragment\nx\n",
                  "Shader \"broken\", line 1: @blend takes opaque or alpha, not \"add\""},
        BadSource{"LampCountsOnAPicturePass", "@lamp_counts\n@fragment\nx\n",
                  "Shader \"broken\", line 4: @lamp_counts in a pass without a vertex stage"},
        BadSource{"LampCountsWithAnArgument", "@lamp_counts 8\n@vertex\nx\n@fragment\nx\n",
                  "Shader \"broken\", line 1: @lamp_counts takes nothing after it"}));

TEST(ShaderFilePath, KeepsNamesInsideTheFolder) {
  EXPECT_EQ(shaderFilePath("/shaders", "lit"), std::filesystem::path("/shaders/lit.shader"));
  EXPECT_EQ(shaderFilePath("/shaders", "Zarvex/Lens-Correction_2"),
            std::filesystem::path("/shaders/Zarvex/Lens-Correction_2.shader"));
  LogCapture log;
  // Each name must be refused with one error, hence the count of 8. The absolute one matters
  // because joining an absolute path to a folder with std::filesystem drops the folder altogether.
  for (const char* name : {"", "../secret", "/etc/passwd", "a//b", "a/", "a/./b", "sp ace", "a\\b"}) {
    EXPECT_FALSE(shaderFilePath("/shaders", name)) << name;
  }
  EXPECT_EQ(log.countLevel(LogLevel::Error), 8u);
}

TEST(ShaderFolder, HoldsTheShadersTheRendererNeeds) {
  for (const char* name : {"lit", "unlit", "copy", "invert"}) {
    const auto source = loadShaderSource(defaultShaderFolder(), name);
    ASSERT_TRUE(source) << name;
    EXPECT_FALSE(source->passes.empty()) << name;
  }
  // Dereferencing the result here rests on the loop above, whose ASSERT ends the test if either
  // file does not load.
  EXPECT_TRUE(loadShaderSource(defaultShaderFolder(), "lit")->passes[0].drawsMeshes());
  EXPECT_FALSE(loadShaderSource(defaultShaderFolder(), "invert")->passes[0].drawsMeshes());
  LogCapture log;
  EXPECT_FALSE(loadShaderSource(defaultShaderFolder(), "no_such_shader"));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine::render
