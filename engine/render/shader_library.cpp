/*
 * Compiles shaders and keeps the latest successful one under each name, handing out copies of the
 * handle.
 */
#include "engine/render/shader_library.h"

namespace engine::render {

std::optional<Shader> ShaderLibrary::add(GraphicsDevice& device, std::string_view name,
                                         std::string_view fragmentSource) {
  return add(device, name, kStandardVertexShader, fragmentSource);
}

std::optional<Shader> ShaderLibrary::add(GraphicsDevice& device, std::string_view name,
                                         std::string_view vertexSource,
                                         std::string_view fragmentSource) {
  // Compiling comes before the map is touched, so a failed build leaves the old entry in place.
  auto shader = Shader::compile(device, name, vertexSource, fragmentSource);
  if (!shader) return std::nullopt;
  auto found = shaders_.find(name);
  if (found != shaders_.end()) {
    // Handles given out earlier keep the old program; only later lookups get the new one.
    found->second = *shader;
  } else {
    shaders_.emplace(std::string(name), *shader);
  }
  return shader;
}

std::optional<Shader> ShaderLibrary::find(std::string_view name) const {
  auto found = shaders_.find(name);
  if (found == shaders_.end()) return std::nullopt;
  return found->second;
}

bool ShaderLibrary::contains(std::string_view name) const { return shaders_.contains(name); }

}  // namespace engine::render
