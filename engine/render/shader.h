#pragma once
// GLSL ES 3.00 programs and the named parameters they are drawn with.
//
// A Shader is a linked program (a shared handle, like Texture) with its uniforms listed by name.
// ShaderParameters holds one value for each of them: what a material is to its shader. Several
// parameter sets can share a shader; a draw uploads every value of the set it is given, so
// they never leak into each other. Unset values are zero, unset textures the device's white.
//
// Sources: the device draws quads whose vertices carry a clip-space position at attribute
// location 0 ("a_position", vec2) and a texture coordinate at location 1 ("a_uv", vec2, v up).
// kStandardVertexShader passes the coordinate on as "v_uv"; a fragment shader reads it with
// `in vec2 v_uv;` and its main texture as `uniform sampler2D _MainTex;`.
//
// Main thread only, with the device's context current.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/color.h"
#include "engine/render/quad_shader_interface.h"
#include "engine/render/texture.h"

namespace engine::render {

class GraphicsDevice;
class ShaderParameters;

// The tint of a quad (the texture a blit draws from: kMainTextureName).
inline constexpr std::string_view kTintName = "_Color";

namespace detail {
// For the device's draws: what a single draw puts in place of the stored values.
struct DrawOverrides {
  const Texture* fallbackTexture = nullptr;
  const Texture* mainTexture = nullptr;
  const Color* tint = nullptr;
};
// Makes the parameters' program current, uploads every value and binds every texture to its
// unit. The caller saves and restores the GL state around it.
bool bindShaderParameters(const ShaderParameters& parameters, const DrawOverrides& overrides);
}  // namespace detail

enum class UniformType { Float, Vector2, Vector3, Vector4, Int, Bool, Matrix4, Texture, Unsupported };

struct ShaderUniform {
  // As declared; the first element of an array goes by the array's name.
  std::string name;
  UniformType type = UniformType::Unsupported;
  int location = -1;
  // The texture unit a Texture uniform samples, -1 for other types. "_MainTex" has unit 0.
  int textureUnit = -1;
};

class Shader {
 public:
  // Compiles and links a program. A stage that does not compile, a program that does not link,
  // or more texture uniforms than the GPU has units, logs one error naming the shader and
  // quoting the driver's message, and gives none.
  static std::optional<Shader> compile(GraphicsDevice& device, std::string_view name,
                                       std::string_view vertexSource,
                                       std::string_view fragmentSource);

  const std::string& name() const;
  // The active uniforms, sorted by name.
  std::span<const ShaderUniform> uniforms() const;
  // The index of a uniform in uniforms(); none when the program has no such uniform. Does not
  // allocate, so it can run every frame.
  std::optional<std::size_t> findUniform(std::string_view name) const;
  // One more than the highest texture unit any uniform samples; 0 without texture uniforms.
  int textureUnitCount() const;

  // The driver's name for the program object; for the render sources and for tests.
  std::uint32_t nativeHandle() const;

  bool operator==(const Shader& other) const { return state_ == other.state_; }

 private:
  struct State;
  explicit Shader(std::shared_ptr<State> state);
  friend bool detail::bindShaderParameters(const ShaderParameters&, const detail::DrawOverrides&);

  std::shared_ptr<State> state_;
};

class ShaderParameters {
 public:
  explicit ShaderParameters(Shader shader);

  const Shader& shader() const { return shader_; }

  // Setters store a value for the next draws and return true. A name the shader lacks gives
  // false without a log line: compilers drop uniforms a shader never reads, so a parameter can
  // rightly have no uniform. A uniform of another type logs an error. Neither stores anything.
  bool setFloat(std::string_view name, float value);
  // For Int and Bool uniforms (any non-zero is true).
  bool setInt(std::string_view name, int value);
  // For Vector2, Vector3 and Vector4 uniforms: the first components are taken, missing ones 0.
  bool setVector(std::string_view name, const glm::vec2& value);
  bool setVector(std::string_view name, const glm::vec4& value);
  // For Vector3 (r, g, b) and Vector4 uniforms.
  bool setColor(std::string_view name, const Color& color);
  bool setMatrix(std::string_view name, const glm::mat4& value);
  // For Texture uniforms. The set keeps a handle, so the texture lives while it is set.
  bool setTexture(std::string_view name, const Texture& texture);

  // The stored values; none when the shader has no uniform of that name and a matching type.
  std::optional<float> getFloat(std::string_view name) const;
  std::optional<int> getInt(std::string_view name) const;
  std::optional<glm::vec4> getVector(std::string_view name) const;
  std::optional<glm::mat4> getMatrix(std::string_view name) const;
  std::optional<Texture> getTexture(std::string_view name) const;

 private:
  struct Value {
    std::array<float, 16> floats{};
    int integer = 0;
    std::optional<Texture> texture;
  };
  // The uniform's index when it exists and its type is one of `accepted`, logging a mismatch.
  std::optional<std::size_t> slot(std::string_view name, std::initializer_list<UniformType> accepted,
                                  const char* setter) const;
  std::optional<std::size_t> quietSlot(std::string_view name,
                                       std::initializer_list<UniformType> accepted) const;

  friend bool detail::bindShaderParameters(const ShaderParameters&, const detail::DrawOverrides&);

  Shader shader_;
  std::vector<Value> values_;
};

}  // namespace engine::render
