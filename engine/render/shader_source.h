#pragma once
// Shader files: the GLSL ES 3.00 sources of one named shader and its passes, as the content
// folder keeps them (content/shaders/<name>.shader, a name such as "lit" or "Zarvex/Lens").
// Reading and splitting a file needs no graphics device; the Renderer compiles the passes.
//
// A file is GLSL with a few directive lines, each alone on its line:
//   @pass            starts another pass (the first pass needs none)
//   @blend alpha     this pass is laid over what the target holds (default: @blend opaque)
//   @vertex          the vertex stage of this pass follows
//   @fragment        the fragment stage of this pass follows
//   @lamp_counts     this pass (one that draws meshes) is compiled once for each mix of lamps it
//                    is drawn with: its stages get the constants DIRECTIONAL_LAMPS, POINT_LAMPS
//                    and SPOT_LAMPS (the counts of engine/render/renderer.h's u_lampCount and
//                    the rest), so its loops over the lamps run a fixed number of times, which a
//                    compiler unrolls into straight code reading each lamp's own slot
// Lines of a pass before its first stage directive are comments.
// A pass without a vertex stage is a picture pass (blits): it gets kStandardVertexShader
// (engine/render/shader.h), which hands the fragment stage `v_uv`. A pass with one draws meshes
// and reads the vertex attributes and built-in parameters of engine/render/renderer.h.
// Passes run in file order.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/graphics_device.h"

namespace engine::render {

struct ShaderPassSource {
  // Empty for a picture pass.
  std::string vertex;
  std::string fragment;
  BlendMode blend = BlendMode::Opaque;
  bool lampCounts = false;
  bool drawsMeshes() const { return !vertex.empty(); }
};

// How many lamps of each kind a pass compiled for them takes (the @lamp_counts constants).
struct LampCounts {
  int directional = 0;
  int point = 0;
  int spot = 0;
  bool operator==(const LampCounts&) const = default;
};

// One stage's source with the @lamp_counts constants defined after its #version line (or
// before everything when it has none).
std::string withLampCounts(std::string_view stage, const LampCounts& counts);

struct ShaderSource {
  std::vector<ShaderPassSource> passes;
};

// Splits a shader file. An unknown directive, a stage given twice in one pass, a pass without
// a fragment stage, or no pass at all logs one error naming `name` and the line, and gives none.
std::optional<ShaderSource> parseShaderSource(std::string_view text, std::string_view name);

// The file of shader `name` under `folder`: folder / (name + ".shader"). Names are one or more
// parts separated by "/", each of letters, digits, '_', '-' and '.', none of them "." or "..",
// so a name never leads out of the folder; another name logs an error and gives none.
std::optional<std::filesystem::path> shaderFilePath(const std::filesystem::path& folder,
                                                    std::string_view name);

// Reads and splits the file of `name` under `folder`; a missing file or a bad name or text logs
// one error and gives none.
std::optional<ShaderSource> loadShaderSource(const std::filesystem::path& folder,
                                             std::string_view name);

}  // namespace engine::render
