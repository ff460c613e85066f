#pragma once
// A material: a shader by name and the values of its named parameters ("_Color", "_MainTex",
// "_k", any name the shader declares). It is plain data, set and read with no graphics device;
// the Renderer compiles the shader (all its passes, engine/render/shader_source.h) and uploads
// the values when something draws with it.
//
// Values are stored by name whether or not the shader declares them: a name the shader lacks
// is kept and simply not used, and a value whose kind does not fit the shader's parameter
// (a float for a vec4) is reported in the log the first time the material is drawn after the
// change, and that parameter keeps its default. Floats also serve int and bool parameters
// (rounded); vectors and colours serve vec2, vec3 and vec4 ones. A shader's "_Color" that the
// material leaves unset is white.
//
// Shared by handle (std::shared_ptr): every renderer and component holding one sees the same
// values. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/math.h"
#include "engine/render/color.h"
#include "engine/render/texture.h"

namespace engine::render {

class RenderTarget;
class Texture2D;

// What a texture parameter shows: a scene texture, a scene render texture's picture, or a GPU
// texture handed over as it is (a camera's image inside a post-render hook).
class MaterialTexture {
 public:
  MaterialTexture() = default;
  MaterialTexture(std::shared_ptr<Texture2D> texture);
  MaterialTexture(std::shared_ptr<RenderTarget> target);
  MaterialTexture(Texture texture);

  bool empty() const { return std::holds_alternative<std::monostate>(value_); }
  // Each is none unless the parameter holds that kind.
  const std::shared_ptr<Texture2D>* texture2D() const { return std::get_if<1>(&value_); }
  const std::shared_ptr<RenderTarget>* renderTarget() const { return std::get_if<2>(&value_); }
  const Texture* gpuTexture() const { return std::get_if<3>(&value_); }

  bool operator==(const MaterialTexture& other) const { return value_ == other.value_; }

 private:
  std::variant<std::monostate, std::shared_ptr<Texture2D>, std::shared_ptr<RenderTarget>, Texture>
      value_;
};

inline constexpr std::string_view kMainTexture = "_MainTex";
inline constexpr std::string_view kColor = "_Color";

class Material {
 public:
  // A material drawing with the shader `shaderName` (engine/render/shader_source.h), no values
  // set. An empty name logs an error and gives none.
  static std::shared_ptr<Material> create(std::string shaderName);
  // A new material with the shader, values and flag of `original`, changed independently of it.
  static std::shared_ptr<Material> copyOf(const Material& original);

  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  const std::string& shaderName() const { return shaderName_; }
  // An empty name logs an error and changes nothing.
  void setShaderName(std::string shaderName);

  // Setters store a value under `name`, replacing one of any kind; an empty name logs an error
  // and stores nothing.
  void setFloat(std::string_view name, float value);
  void setInt(std::string_view name, int value) { setFloat(name, static_cast<float>(value)); }
  void setVector(std::string_view name, const Vec4& value);
  void setColor(std::string_view name, const Color& value);
  // An empty MaterialTexture clears the parameter (it then samples white).
  void setTexture(std::string_view name, MaterialTexture texture);

  // The value stored under `name`; none when there is none of that kind (vectors and colours
  // read as each other).
  std::optional<float> getFloat(std::string_view name) const;
  std::optional<Vec4> getVector(std::string_view name) const;
  std::optional<Color> getColor(std::string_view name) const;
  std::optional<MaterialTexture> getTexture(std::string_view name) const;
  bool hasValue(std::string_view name) const;
  void clearValue(std::string_view name);

  // "_Color", white when unset; "_MainTex", empty when unset.
  Color color() const;
  void setColor(const Color& value) { setColor(kColor, value); }
  MaterialTexture mainTexture() const;
  void setMainTexture(MaterialTexture texture) { setTexture(kMainTexture, std::move(texture)); }

  // Marks a material that lives for the whole process (built at run time and shared by every
  // scene), as the system marks its lens-correction material.
  bool keepAcrossScenes() const { return keepAcrossScenes_; }
  void setKeepAcrossScenes(bool keep) { keepAcrossScenes_ = keep; }

  enum class ValueKind { Float, Vector, Color, Texture };
  struct Value {
    ValueKind kind = ValueKind::Float;
    // Float values in x.
    Vec4 number{0.0f};
    MaterialTexture texture;
  };
  // Every stored value, by name.
  const std::map<std::string, Value, std::less<>>& values() const { return values_; }
  // Grows with every change of the shader name or a value.
  std::uint64_t version() const { return version_; }

 private:
  friend class Renderer;

  explicit Material(std::string shaderName);
  bool acceptName(std::string_view name, const char* setter) const;
  void store(std::string_view name, Value value);

  std::string shaderName_;
  std::map<std::string, Value, std::less<>> values_;
  bool keepAcrossScenes_ = false;
  std::uint64_t version_ = 1;
  // The renderer's compiled passes and uploaded values (a type of its own sources).
  mutable std::shared_ptr<void> gpu_;
};

}  // namespace engine::render
