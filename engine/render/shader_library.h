#pragma once
// Shaders by name: the library compiles each program once and hands out shared handles, so
// every material of a kind draws with one program. Names are free text ("Zarvex/LensCorrection").
// Main thread only.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/shader.h"

namespace engine::render {

class GraphicsDevice;

class ShaderLibrary {
 public:
  // Compiles `fragmentSource` with kStandardVertexShader and registers it under `name`,
  // replacing a shader of that name. A shader that fails to build is logged (shader.h) and
  // gives none, leaving what the library held under `name` as it was.
  std::optional<Shader> add(GraphicsDevice& device, std::string_view name,
                            std::string_view fragmentSource);
  std::optional<Shader> add(GraphicsDevice& device, std::string_view name,
                            std::string_view vertexSource, std::string_view fragmentSource);

  // None when nothing is registered under `name`.
  std::optional<Shader> find(std::string_view name) const;
  bool contains(std::string_view name) const;
  std::size_t size() const { return shaders_.size(); }

  // Drops every shader; GPU programs go with their last handle.
  void clear() { shaders_.clear(); }

 private:
  std::map<std::string, Shader, std::less<>> shaders_;
};

}  // namespace engine::render
