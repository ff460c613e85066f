/*
 * Keeps a material's parameters in a map from name to a tagged value and counts changes in
 * version_. Each setter refuses an empty name first, then goes through store(), which replaces
 * whatever kind was there and raises the version; an empty texture goes to clearValue() instead.
 * Getters check the stored kind and return none on a mismatch, without converting floats to
 * vectors or back.
 */
#include "engine/render/material.h"

#include "engine/log.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"

namespace engine::render {

MaterialTexture::MaterialTexture(std::shared_ptr<Texture2D> texture) {
  // A null handle leaves the variant at monostate, so empty() is true; assigning it would make a
  // null pointer count as a texture, and setTexture() would store it instead of clearing.
  if (texture) value_ = std::move(texture);
}

MaterialTexture::MaterialTexture(std::shared_ptr<RenderTarget> target) {
  if (target) value_ = std::move(target);
}

MaterialTexture::MaterialTexture(Texture texture) : value_(std::move(texture)) {}

Material::Material(std::string shaderName) : shaderName_(std::move(shaderName)) {}

std::shared_ptr<Material> Material::create(std::string shaderName) {
  if (shaderName.empty()) {
    log::error("Material: no shader name given");
    return nullptr;
  }
  return std::shared_ptr<Material>(new Material(std::move(shaderName)));
}

std::shared_ptr<Material> Material::copyOf(const Material& original) {
  std::shared_ptr<Material> copy(new Material(original.shaderName_));
  // Texture values copy their handles, so both materials show the same textures. version_ starts
  // again at 1 and gpu_ stays empty, so no compiled state is shared with the original.
  copy->values_ = original.values_;
  copy->keepAcrossScenes_ = original.keepAcrossScenes_;
  return copy;
}

void Material::setShaderName(std::string shaderName) {
  if (shaderName.empty()) {
    log::error("Material::setShaderName: no shader name given; \"" + shaderName_ + "\" stays");
    return;
  }
  // Setting the same name again leaves version_ alone. A real change keeps the stored values,
  // which then apply to the new shader by name.
  if (shaderName == shaderName_) return;
  shaderName_ = std::move(shaderName);
  ++version_;
}

bool Material::acceptName(std::string_view name, const char* setter) const {
  if (!name.empty()) return true;
  log::error(std::string("Material::") + setter + ": a parameter needs a name (material of \"" +
             shaderName_ + "\")");
  return false;
}

void Material::store(std::string_view name, Value value) {
  // The map's transparent comparison looks up a string_view directly; a std::string is built just
  // for a new name.
  auto found = values_.find(name);
  if (found == values_.end()) {
    values_.emplace(std::string(name), std::move(value));
  } else {
    found->second = std::move(value);
  }
  // Counts even when the new value equals the old one.
  ++version_;
}

void Material::setFloat(std::string_view name, float value) {
  if (!acceptName(name, "setFloat")) return;
  store(name, Value{ValueKind::Float, Vec4(value, 0.0f, 0.0f, 0.0f), {}});
}

void Material::setVector(std::string_view name, const Vec4& value) {
  if (!acceptName(name, "setVector")) return;
  store(name, Value{ValueKind::Vector, value, {}});
}

void Material::setColor(std::string_view name, const Color& value) {
  if (!acceptName(name, "setColor")) return;
  store(name, Value{ValueKind::Color, value, {}});
}

void Material::setTexture(std::string_view name, MaterialTexture texture) {
  if (!acceptName(name, "setTexture")) return;
  if (texture.empty()) {
    // Removes whatever is stored under the name, a float or colour included; if nothing is there,
    // the version stays as it is.
    clearValue(name);
    return;
  }
  store(name, Value{ValueKind::Texture, Vec4(0.0f), std::move(texture)});
}

std::optional<float> Material::getFloat(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end() || found->second.kind != ValueKind::Float) return std::nullopt;
  return found->second.number.x;
}

std::optional<Vec4> Material::getVector(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  const ValueKind kind = found->second.kind;
  // Accepting both kinds here is what lets getColor() forward to this method.
  if (kind != ValueKind::Vector && kind != ValueKind::Color) return std::nullopt;
  return found->second.number;
}

std::optional<Color> Material::getColor(std::string_view name) const { return getVector(name); }

std::optional<MaterialTexture> Material::getTexture(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end() || found->second.kind != ValueKind::Texture) return std::nullopt;
  return found->second.texture;
}

bool Material::hasValue(std::string_view name) const { return values_.contains(name); }

void Material::clearValue(std::string_view name) {
  auto found = values_.find(name);
  if (found == values_.end()) return;
  values_.erase(found);
  ++version_;
}

// A float or texture stored under "_Color" also reads as white, because getColor() returns none
// for those kinds.
Color Material::color() const { return getColor(kColor).value_or(Color(1.0f)); }

MaterialTexture Material::mainTexture() const {
  return getTexture(kMainTexture).value_or(MaterialTexture());
}

}  // namespace engine::render
