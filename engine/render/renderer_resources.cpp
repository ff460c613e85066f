// The renderer's GPU counterparts of scene resources: shaders by name, materials with their
// values uploaded, textures, render targets, meshes, and the pool of temporary pictures.

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/render/gl_support.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer_state.h"
#include "engine/render/shader_source.h"
#include "engine/render/texture_2d.h"

namespace engine::render {
namespace {

using detail::debugCheckGl;
using detail::SavedGlState;

// Pooled pictures no camera asked for in this many frames are let go.
constexpr std::uint64_t kPoolFrames = 60;

std::string_view kindName(Material::ValueKind kind) {
  switch (kind) {
    case Material::ValueKind::Float: return "a float";
    case Material::ValueKind::Vector: return "a vector";
    case Material::ValueKind::Color: return "a colour";
    case Material::ValueKind::Texture: return "a texture";
  }
  // The switch has no default label, so a compiler can warn when a new kind lacks a case; this
  // line serves a value outside the enumerators.
  return "a value";
}

// Puts one material value into the parameters when the shader declares it; a value of a kind
// the parameter cannot take is reported. Textures are only checked: they are looked up per use.
void applyValue(const std::string& name, const Material::Value& value, ShaderParameters& parameters) {
  // A name the shader does not declare is skipped without a message, so a material may carry
  // values that only other shaders use. A declared name of an unsuitable type leaves `fits` false
  // and is logged, and the parameter keeps what it held.
  const Shader& shader = parameters.shader();
  const auto index = shader.findUniform(name);
  if (!index) return;
  const UniformType type = shader.uniforms()[*index].type;
  bool fits = false;
  switch (value.kind) {
    case Material::ValueKind::Float:
      if (type == UniformType::Float) {
        fits = parameters.setFloat(name, value.number.x);
      } else if (type == UniformType::Int || type == UniformType::Bool) {
        // Whole-number and boolean parameters take the nearest integer, halves going away from
        // zero: 2.6 becomes 3, 0.5 becomes 1 and 0.4 becomes 0, which a boolean reads as false.
        fits = parameters.setInt(name, static_cast<int>(std::lround(value.number.x)));
      }
      break;
    case Material::ValueKind::Vector:
    case Material::ValueKind::Color:
      if (type == UniformType::Vector2 || type == UniformType::Vector3 ||
          type == UniformType::Vector4) {
        fits = parameters.setVector(name, value.number);
      }
      break;
    case Material::ValueKind::Texture:
      // Only the type is compared here. The picture itself goes in through bindTextures, so
      // parameters fresh from materialParameters hold no texture of the material yet.
      fits = type == UniformType::Texture;
      break;
  }
  if (!fits) {
    log::error("Material of shader \"" + shader.name() + "\": \"" + name + "\" holds " +
               std::string(kindName(value.kind)) + ", which that parameter of the shader cannot take");
  }
}

// A material's values as one program of its shader takes them.
ShaderParameters materialParameters(const Shader& shader, const Material& material) {
  ShaderParameters parameters(shader);
  // A colour nobody set is white, so a material without "_Color" shows its texture as it is.
  if (!material.hasValue(kColor)) parameters.setColor(kColor, Color(1.0f));
  for (const auto& [name, value] : material.values()) applyValue(name, value, parameters);
  return parameters;
}

}  // namespace

GpuMesh::~GpuMesh() {
  // Once the context's lifetime object is gone, its names went with it and no GL call may be made,
  // so the deletes are skipped. A mesh that never received a lifetime also counts as expired.
  if (lifetime.expired()) return;
  // Zero means the name was never generated. The check lets a partly built mesh be destroyed like
  // a finished one.
  if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
  if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
  if (indexBuffer != 0) glDeleteBuffers(1, &indexBuffer);
}

// Both members are references, so the renderer and its device must outlive this state.
Renderer::State::State(Renderer& renderer) : owner(renderer), device(renderer.device_) {}

// Compiles the passes in order and gives up at the first that fails, so a shader is either
// complete or absent. Nothing is stored in `shaders` here; loadShader and addShader do that with
// the result.
std::optional<LoadedShader> Renderer::State::compileShader(std::string_view name,
                                                           const ShaderSource& source) {
  LoadedShader loaded;
  for (std::size_t i = 0; i < source.passes.size(); ++i) {
    const ShaderPassSource& pass = source.passes[i];
    // The label names the pass only when there are several: a two-pass shader "Glow" gives "Glow
    // pass 0" and "Glow pass 1".
    const std::string label = source.passes.size() == 1
                                  ? std::string(name)
                                  : std::string(name) + " pass " + std::to_string(i);
    if (pass.lampCounts) {
      // The program for no lamps stands for the pass: it shows at once whether the pass compiles.
      auto shader = Shader::compile(device, label, withLampCounts(pass.vertex, {}),
                                    withLampCounts(pass.fragment, {}));
      if (!shader) return std::nullopt;
      auto variants = std::make_shared<LampCountVariants>();
      variants->label = label;
      variants->vertex = pass.vertex;
      variants->fragment = pass.fragment;
      // Seeding the list with the program just compiled means a draw without lamps finds it in
      // parametersFor instead of compiling it a second time.
      variants->programs.emplace_back(LampCounts{}, *shader);
      loaded.passes.push_back(CompiledPass{*shader, pass.blend, true, std::move(variants)});
      continue;
    }
    // A pass that does not draw meshes has its own fragment text only and is joined to the
    // standard vertex shader.
    auto shader = Shader::compile(
        device, label, pass.drawsMeshes() ? std::string_view(pass.vertex) : kStandardVertexShader,
        pass.fragment);
    if (!shader) return std::nullopt;
    loaded.passes.push_back(CompiledPass{*shader, pass.blend, pass.drawsMeshes(), nullptr});
  }
  // The counter starts at 1 and is raised before use, so the first shader gets 2 and no compiled
  // shader shares the 0 of a failed entry. materialOf compares this number to notice that a shader
  // of the same name was replaced.
  loaded.generation = ++shaderGeneration;
  return loaded;
}

// Reads and compiles a shader the first time its name is asked for and answers from the map
// afterwards, failures included. The pointer stays valid while the entry exists, because map nodes
// do not move; addShader changes the contents behind it.
const LoadedShader* Renderer::State::loadShader(std::string_view name) {
  auto found = shaders.find(name);
  if (found != shaders.end()) return found->second.ok() ? &found->second : nullptr;
  LoadedShader loaded;
  if (const auto source = loadShaderSource(owner.options_.shaderFolder, name)) {
    if (auto compiled = compileShader(name, *source)) loaded = std::move(*compiled);
  }
  if (!loaded.ok()) {
    log::error("Shader \"" + std::string(name) + "\" cannot be had; what uses it is not drawn");
  }
  // Stored even when empty: the next request finds the entry, returns null at once and neither
  // reads the source nor logs again.
  auto slot = shaders.emplace(std::string(name), std::move(loaded)).first;
  return slot->second.ok() ? &slot->second : nullptr;
}

// Brings the material's GPU side up to date by the cheapest of three ways: return it unchanged
// when the version matches, rewrite the values in place when only they changed, or build it anew.
// The shader is looked up first because its generation decides whether the old one still fits.
GpuMaterial* Renderer::State::materialOf(const Material& material) {
  auto gpu = std::static_pointer_cast<GpuMaterial>(material.gpu_);
  const LoadedShader* shader = loadShader(material.shaderName());
  if (shader == nullptr) return nullptr;
  // The material has a single slot for its GPU side, so one drawn by two renderers in turn is
  // rebuilt at each change of renderer.
  if (gpu && gpu->owner == owner.id_ && gpu->shaderName == material.shaderName() &&
      gpu->shaderGeneration == shader->generation) {
    if (gpu->version == material.version()) return gpu.get();
    // New values under the same names and of the same kinds (a script setting a parameter every
    // frame): they go into the parameters in place, which allocates nothing.
    const auto& values = material.values();
    // Names, kinds and order must all agree. If a value was removed, writing in place would leave
    // its old number in the parameters, so that case goes to the full build, which starts from
    // fresh ones.
    const bool sameLayout =
        values.size() == gpu->valueLayout.size() &&
        std::equal(values.begin(), values.end(), gpu->valueLayout.begin(),
                   [](const auto& value, const auto& kept) {
                     return value.first == kept.first && value.second.kind == kept.second;
                   });
    if (sameLayout) {
      for (ShaderParameters& parameters : gpu->parameters) {
        for (const auto& [name, value] : values) applyValue(name, value, parameters);
      }
      // The parameters made for particular lamp counts are separate copies of the values, so each
      // needs the new ones too.
      for (auto& programs : gpu->lampParameters) {
        for (auto& [counts, parameters] : programs) {
          for (const auto& [name, value] : values) applyValue(name, value, parameters);
        }
      }
      // `textures` was filled in the order of the values, texture kinds only, so counting those
      // kinds finds the matching slot. With values float, texture, colour, texture, the second and
      // fourth go to slots 0 and 1.
      std::size_t t = 0;
      for (const auto& [name, value] : values) {
        if (value.kind == Material::ValueKind::Texture) gpu->textures[t++].second = value.texture;
      }
      gpu->version = material.version();
      return gpu.get();
    }
  }
  auto built = std::make_shared<GpuMaterial>();
  built->owner = owner.id_;
  built->version = material.version();
  built->shaderName = material.shaderName();
  built->shaderGeneration = shader->generation;
  // The passes are copied, but each copy points to the same LampCountVariants, so a program
  // compiled for one material serves the others that use this shader.
  built->passes = shader->passes;
  for (std::size_t i = 0; i < shader->passes.size(); ++i) {
    built->parameters.push_back(materialParameters(shader->passes[i].shader, material));
  }
  // One empty list per pass, so parametersFor can index by pass number; passes without lamp counts
  // leave theirs empty.
  built->lampParameters.resize(shader->passes.size());
  for (const auto& [name, value] : material.values()) {
    built->valueLayout.emplace_back(name, value.kind);
    if (value.kind == Material::ValueKind::Texture) built->textures.emplace_back(name, value.texture);
  }
  material.gpu_ = built;
  return built.get();
}

ShaderParameters* Renderer::State::parametersFor(GpuMaterial& gpu, const Material& material,
                                                 std::size_t pass, const LampUniforms& lamps) {
  // Expects `gpu` to come from materialOf for the same material, so its values are current. For a
  // pass with lamp counts it looks first among this material's parameters, then among the programs
  // the materials share, and compiles only when both lack the mix.
  const CompiledPass& compiled = gpu.passes[pass];
  if (!compiled.lampVariants) return &gpu.parameters[pass];
  // Point lamps are what remains after the other two kinds: 5 lamps with 1 directional and 2 spot
  // give 2 point lamps.
  const LampCounts counts{lamps.directionalCount, lamps.count - lamps.directionalCount - lamps.spotCount,
                          lamps.spotCount};
  auto& kept = gpu.lampParameters[pass];
  for (auto& [made, parameters] : kept) {
    if (made == counts) return &parameters;
  }
  LampCountVariants& variants = *compiled.lampVariants;
  // Two levels of absence: a null pointer means this mix was never tried, a pointer to an empty
  // optional means it was tried and did not compile.
  const std::optional<Shader>* program = nullptr;
  for (const auto& [made, shader] : variants.programs) {
    if (made == counts) program = &shader;
  }
  if (program == nullptr) {
    const std::string label = variants.label + " (" + std::to_string(counts.directional) + " " +
                              std::to_string(counts.point) + " " + std::to_string(counts.spot) +
                              " lamps)";
    // The result is added whether or not it compiled, so a failing mix is not compiled again at
    // every draw. The address is taken after the insertion, since growing the vector may move its
    // elements.
    variants.programs.emplace_back(
        counts, Shader::compile(device, label, withLampCounts(variants.vertex, counts),
                                withLampCounts(variants.fragment, counts)));
    program = &variants.programs.back().second;
    if (!*program) log::error("Shader \"" + label + "\" cannot be had; what it lights is not drawn");
  }
  if (!*program) return nullptr;
  // The new parameters hold no material textures until bindTextures runs, which fills only the
  // entries that exist at that time. Adding an entry may also move the others, so a pointer
  // returned earlier for this pass must not be kept across this call.
  kept.emplace_back(counts, materialParameters(**program, material));
  return &kept.back().second;
}

void Renderer::State::bindTextures(GpuMaterial& gpu) {
  const auto bind = [](ShaderParameters& parameters, const std::string& name, const Texture& shown) {
    // Each program is asked separately, since one may lack a parameter that another of the same
    // material has. The type is checked again because applyValue only reports a mismatch and the
    // name stays in `textures`.
    const auto index = parameters.shader().findUniform(name);
    if (index && parameters.shader().uniforms()[*index].type == UniformType::Texture) {
      parameters.setTexture(name, shown);
    }
  };
  for (const auto& [name, texture] : gpu.textures) {
    const Texture* resolved = textureOf(texture);
    // A texture that cannot be had is replaced by the device's white one, so the parameter does
    // not keep a picture from an earlier use.
    const Texture& shown = resolved ? *resolved : device.whiteTexture();
    for (ShaderParameters& parameters : gpu.parameters) bind(parameters, name, shown);
    for (auto& programs : gpu.lampParameters) {
      for (auto& [counts, parameters] : programs) bind(parameters, name, shown);
    }
  }
}

const Texture* Renderer::State::textureOf(const MaterialTexture& texture) {
  if (const auto* scene = texture.texture2D()) return textureOf(**scene);
  if (const auto* target = texture.renderTarget()) {
    // Looking the target up here creates its GPU picture if it has none of the right size, so a
    // material may show a target before anything was drawn into it.
    const RenderTexture* gpu = renderTextureOf(**target);
    return gpu ? &gpu->color() : nullptr;
  }
  return texture.gpuTexture();
}

const Texture* Renderer::State::textureOf(const Texture2D& texture) {
  // The GPU copy lives in the texture itself, marked with its renderer and version. A changed
  // picture of the same size and mipmap setting is uploaded into the existing copy; any other
  // difference, or an upload that fails, leads to a new texture below.
  auto& gpu = texture.gpu_;
  if (gpu && gpu->owner == owner.id_) {
    if (gpu->version == texture.version()) return &gpu->texture;
    if (gpu->texture.width() == texture.width() && gpu->texture.height() == texture.height() &&
        gpu->texture.hasMipmaps() == texture.hasMipmaps() && gpu->texture.upload(texture.pixels())) {
      gpu->texture.setFilter(texture.filter());
      gpu->texture.setWrap(texture.wrap());
      gpu->version = texture.version();
      return &gpu->texture;
    }
  }
  TextureOptions options;
  options.filter = texture.filter();
  options.wrap = texture.wrap();
  options.mipmaps = texture.hasMipmaps();
  auto made = Texture::create(device, texture.pixels(), options);
  if (!made) return nullptr;
  // The slot is replaced only after creation succeeded. On failure the version is not updated, so
  // the next use tries again.
  gpu = Texture2D::Gpu{owner.id_, texture.version(), std::move(*made)};
  return &gpu->texture;
}

const RenderTexture* Renderer::State::renderTextureOf(const RenderTarget& target) {
  auto& gpu = target.gpu_;
  // A target whose size changed gets a new picture here, and what was drawn into the old one is
  // not carried over.
  if (gpu && gpu->owner == owner.id_ && gpu->texture.width() == target.width() &&
      gpu->texture.height() == target.height()) {
    return &gpu->texture;
  }
  auto made = RenderTexture::create(device, target.width(), target.height(),
                                    target.hasDepth() ? DepthBuffer::Depth24 : DepthBuffer::None,
                                    target.sampling());
  if (!made) return nullptr;
  gpu = RenderTarget::Gpu{owner.id_, std::move(*made)};
  return &gpu->texture;
}

GpuMesh* Renderer::State::meshOf(const Mesh& mesh) {
  auto gpu = std::static_pointer_cast<GpuMesh>(mesh.gpu_);
  // No version is compared for meshes: an upload made by this renderer is used for as long as the
  // mesh holds it.
  if (gpu && gpu->owner == owner.id_) return gpu.get();
  const MeshData& data = mesh.data();
  // A mesh without indices has nothing to draw, so the caller gets null, as it does when the
  // upload is refused, but without a log entry.
  if (data.indices.empty()) return nullptr;
  // Interleaved: position (3), texture coordinate (2), normal (3).
  std::vector<float> vertices;
  // Eight floats per vertex. Texture coordinates and normals are read at the index of each
  // position, so both lists must be at least as long as the positions.
  vertices.reserve(data.positions.size() * 8);
  for (std::size_t i = 0; i < data.positions.size(); ++i) {
    const Vec3& p = data.positions[i];
    const Vec2& t = data.uvs[i];
    const Vec3& n = data.normals[i];
    vertices.insert(vertices.end(), {p.x, p.y, p.z, t.x, t.y, n.x, n.y, n.z});
  }
  auto built = std::make_shared<GpuMesh>();
  built->lifetime = device.lifetime();
  built->owner = owner.id_;
  built->indexCount = static_cast<std::int32_t>(data.indices.size());
  // Errors left by earlier calls are cleared first; otherwise the check after the upload would
  // blame this mesh for them.
  detail::drainGlErrors("the calls before uploading a mesh");
  {
    // The inner block ends the life of the saved state before the error check below.
    SavedGlState saved(0);
    glGenVertexArrays(1, &built->vertexArray);
    glGenBuffers(1, &built->vertexBuffer);
    glGenBuffers(1, &built->indexBuffer);
    glBindVertexArray(built->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, built->vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, built->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    // The stride is 32 bytes with 4-byte floats: position at byte 0, texture coordinate at 12,
    // normal at 20. Locations 0, 1 and 2 must match what the vertex shaders declare.
    const GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(5 * sizeof(float)));
    // The element buffer binding belongs to the vertex array, which goes back to the saved one.
    glBindVertexArray(0);
    debugCheckGl("uploading a mesh");
  }
  // Returning here drops the only handle to `built`, whose destructor deletes the names generated
  // above. The mesh's slot is untouched, so the next draw tries again.
  if (!detail::drainGlErrors("uploading a mesh")) {
    log::error("Mesh: the GPU refused a mesh of " + std::to_string(data.positions.size()) +
               " vertices");
    return nullptr;
  }
  mesh.gpu_ = built;
  return built.get();
}

std::optional<RenderTexture> Renderer::State::acquire(int width, int height, bool depth) {
  // Reuse needs an exact match of size and depth. The picture still holds what its last user drew,
  // so a caller must not count on it being empty.
  for (PooledTarget& entry : pool) {
    if (!entry.inUse && entry.depth == depth && entry.texture.width() == width &&
        entry.texture.height() == height) {
      entry.inUse = true;
      entry.lastFrame = frame;
      return entry.texture;
    }
  }
  auto made =
      RenderTexture::create(device, width, height, depth ? DepthBuffer::Depth24 : DepthBuffer::None);
  if (!made) return std::nullopt;
  // The pool keeps one copy and the caller gets another; release finds the entry by comparing
  // them, so the caller hands back the picture it received.
  pool.push_back(PooledTarget{*made, depth, true, frame});
  return made;
}

void Renderer::State::release(const RenderTexture& texture) {
  for (PooledTarget& entry : pool) {
    // Releasing only marks the entry as free, and a picture that is not from the pool changes
    // nothing. `lastFrame` remains the frame of the last acquire.
    if (entry.texture == texture) entry.inUse = false;
  }
}

void Renderer::State::trimPool() {
  std::erase_if(pool, [&](const PooledTarget& entry) {
    // A free picture last acquired in frame 100 survives frame 160, where the difference is 60,
    // and is let go at 161. One still in use is kept however old it is.
    return !entry.inUse && frame - entry.lastFrame > kPoolFrames;
  });
}

// Public face of the resources.

bool Renderer::addShader(std::string_view name, std::string_view text) {
  // The name must be one that could stand for a file in the shader folder, although the text comes
  // from the caller and no file is read here.
  if (!shaderFilePath(options_.shaderFolder, name)) return false;
  const auto source = parseShaderSource(text, name);
  if (!source) return false;
  auto compiled = state_->compileShader(name, *source);
  // Leaving before the map is touched means that text which does not compile keeps the earlier
  // shader of that name in use.
  if (!compiled) return false;
  auto found = state_->shaders.find(name);
  if (found != state_->shaders.end()) {
    // This also overwrites a remembered failure, so the name becomes usable. The new generation
    // makes materialOf rebuild each material of this shader at its next use.
    found->second = std::move(*compiled);
  } else {
    state_->shaders.emplace(std::string(name), std::move(*compiled));
  }
  return true;
}

// Asking is not free: an untried name is read and compiled here, and a failure is logged and
// remembered.
bool Renderer::hasShader(std::string_view name) { return state_->loadShader(name) != nullptr; }

int Renderer::passCount(const Material& material) {
  const LoadedShader* shader = state_->loadShader(material.shaderName());
  // Zero stands for a shader that cannot be had; one that loaded has at least one pass.
  return shader ? static_cast<int>(shader->passes.size()) : 0;
}

const RenderTexture* Renderer::renderTextureOf(const RenderTarget& target) {
  return state_->renderTextureOf(target);
}

const Texture* Renderer::textureOf(const Texture2D& texture) { return state_->textureOf(texture); }

}  // namespace engine::render
