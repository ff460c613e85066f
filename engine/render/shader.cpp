/*
 * Builds GL programs from vertex and fragment source, lists their uniforms by name, and stores and
 * uploads the values they are drawn with. Shader::compile does the GL work once: it links the
 * program, sorts the uniforms and hands out texture units, leaving the outcome in a state shared
 * by the handles. ShaderParameters holds one value per uniform at the same index as in that sorted
 * list, so a name lookup in the shader also finds the value. Setters touch only this stored copy;
 * it reaches GL when detail::bindShaderParameters walks both lists side by side.
 */
#include "engine/render/shader.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "engine/log.h"
#include "engine/render/gl_support.h"
#include "engine/render/graphics_device.h"

namespace engine::render {
namespace {

using detail::debugCheckGl;

std::string_view uniformTypeName(UniformType type) {
  switch (type) {
    case UniformType::Float: return "float";
    case UniformType::Vector2: return "vec2";
    case UniformType::Vector3: return "vec3";
    case UniformType::Vector4: return "vec4";
    case UniformType::Int: return "int";
    case UniformType::Bool: return "bool";
    case UniformType::Matrix4: return "mat4";
    case UniformType::Texture: return "sampler2D";
    case UniformType::Unsupported: return "type this layer does not set";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about an enumerator left out.
  return "type this layer does not set";
}

// Types outside this list, such as mat3 or samplerCube, become Unsupported: the uniform stays
// listed, but no setter accepts it and a bind skips it.
UniformType uniformType(GLenum type) {
  switch (type) {
    case GL_FLOAT: return UniformType::Float;
    case GL_FLOAT_VEC2: return UniformType::Vector2;
    case GL_FLOAT_VEC3: return UniformType::Vector3;
    case GL_FLOAT_VEC4: return UniformType::Vector4;
    case GL_INT: return UniformType::Int;
    case GL_BOOL: return UniformType::Bool;
    case GL_FLOAT_MAT4: return UniformType::Matrix4;
    case GL_SAMPLER_2D: return UniformType::Texture;
    default: return UniformType::Unsupported;
  }
}

// Wider than the one sampler type uniformType knows, because compile must also give units to
// samplers that are never bound.
bool isSampler(GLenum type) {
  switch (type) {
    case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE: case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_3D: case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_2D_ARRAY: case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
      return true;
    default:
      return false;
  }
}

// The driver's log on one line: its lines joined, trailing blanks dropped.
std::string oneLine(std::string text) {
  // GL's log length counts the closing zero, so the text arrives with a '\0' at its end.
  // "a\nb\n\0" comes out as "a | b".
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
    text.pop_back();
  }
  std::string joined;
  for (char c : text) {
    if (c == '\n') {
      joined += " | ";
    } else {
      joined += c;
    }
  }
  return joined.empty() ? "(the driver gave no message)" : joined;
}

std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  return oneLine(std::move(text));
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, text.data());
  return oneLine(std::move(text));
}

// Returns 0 on failure, a name GL never gives a real shader. On success the caller owns the shader
// object and must delete it.
GLuint compileStage(GLenum stage, std::string_view source, std::string_view name) {
  const GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  // A string_view need not end in a zero, so the length goes along with the pointer.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  // The log has to be read before the shader is deleted below.
  log::error("Shader \"" + std::string(name) + "\": the " +
             (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
             " stage does not compile: " + shaderLog(shader));
  glDeleteShader(shader);
  return 0;
}

}  // namespace

// What all handles to one program share. The program is deleted with the last handle; mainTexture
// and tint are indices into the sorted uniforms, empty when the shader lacks them.
struct Shader::State {
  std::weak_ptr<ContextLifetime> lifetime;
  GLuint program = 0;
  std::string name;
  std::vector<ShaderUniform> uniforms;
  int textureUnitCount = 0;
  std::optional<std::size_t> mainTexture;
  std::optional<std::size_t> tint;

  ~State() {
    // Once the device's lifetime has expired there is no context to make the GL call in, so the
    // name is just dropped.
    if (program != 0 && !lifetime.expired()) glDeleteProgram(program);
  }
};

Shader::Shader(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Runs in a fixed order: both stages, link, list the uniforms, sort them, assign units. Later
// steps store indices into the list, so the sort has to come before them.
std::optional<Shader> Shader::compile(GraphicsDevice& device, std::string_view name,
                                      std::string_view vertexSource,
                                      std::string_view fragmentSource) {
  const GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, name);
  if (vertex == 0) return std::nullopt;
  const GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource, name);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return std::nullopt;
  }
  // From here the state owns the program, so each early return below deletes it through ~State.
  auto state = std::make_shared<State>();
  state->lifetime = device.lifetime();
  state->name = std::string(name);
  state->program = glCreateProgram();
  glAttachShader(state->program, vertex);
  glAttachShader(state->program, fragment);
  // For vertex stages written without layout qualifiers; explicit locations win over these.
  glBindAttribLocation(state->program, 0, "a_position");
  glBindAttribLocation(state->program, 1, "a_uv");
  glLinkProgram(state->program);
  // The linked program keeps its own executable. Detaching first lets glDeleteShader free the
  // stages now rather than when the program goes.
  glDetachShader(state->program, vertex);
  glDetachShader(state->program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(state->program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    log::error("Shader \"" + state->name + "\": the program does not link: " +
               programLog(state->program));
    return std::nullopt;
  }
  debugCheckGl("linking a shader");

  GLint count = 0;
  GLint longest = 0;
  glGetProgramiv(state->program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(state->program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  // The longest name is counted with its closing zero, while the length glGetActiveUniform returns
  // leaves it out.
  std::string buffer(static_cast<std::size_t>(std::max(longest, 1)), '\0');
  std::vector<bool> samplers;
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(state->program, static_cast<GLuint>(i), longest, &length, &size, &type,
                       buffer.data());
    std::string uniformName(buffer.data(), static_cast<std::size_t>(length));
    const GLint location = glGetUniformLocation(state->program, uniformName.c_str());
    // Members of uniform blocks have no location; this layer does not fill blocks.
    if (location < 0) continue;
    // GL reports an array under its first element: "u_weights[0]" is listed as "u_weights", with
    // the location of element 0.
    if (uniformName.size() > 3 && uniformName.ends_with("[0]")) {
      uniformName.resize(uniformName.size() - 3);
    }
    ShaderUniform uniform;
    uniform.name = std::move(uniformName);
    uniform.location = location;
    uniform.type = uniformType(type);
    // Only the first element of a sampler array would be bound; better not to pretend.
    if (uniform.type == UniformType::Texture && size > 1) uniform.type = UniformType::Unsupported;
    state->uniforms.push_back(std::move(uniform));
    samplers.push_back(isSampler(type));
  }
  // Sorts indices rather than the uniforms themselves, so the parallel sampler flags can follow
  // the same order. Names b, a give the order 1, 0. The uniforms are moved out only after sorting,
  // since the comparison reads their names.
  std::vector<std::size_t> order(state->uniforms.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return state->uniforms[a].name < state->uniforms[b].name;
  });
  std::vector<ShaderUniform> sorted;
  std::vector<bool> sortedSamplers;
  for (std::size_t i : order) {
    sorted.push_back(std::move(state->uniforms[i]));
    sortedSamplers.push_back(samplers[i]);
  }
  state->uniforms = std::move(sorted);

  // Every sampler gets a unit of its own, even those of types we never bind, so that no two
  // samplers of different types share a unit (which makes draws fail).
  int nextUnit = 0;
  // The main texture goes first so that it gets unit 0 wherever its name sorts. With _Bump,
  // _MainTex and _Ramp the units are 1, 0 and 2.
  for (std::size_t i = 0; i < state->uniforms.size(); ++i) {
    if (sortedSamplers[i] && state->uniforms[i].name == kMainTextureName) {
      state->uniforms[i].textureUnit = nextUnit++;
      state->mainTexture = i;
    }
  }
  for (std::size_t i = 0; i < state->uniforms.size(); ++i) {
    // A unit still at -1 marks a sampler the first loop did not serve.
    if (sortedSamplers[i] && state->uniforms[i].textureUnit < 0) {
      state->uniforms[i].textureUnit = nextUnit++;
    }
    if (state->uniforms[i].name == kTintName) state->tint = i;
  }
  state->textureUnitCount = nextUnit;
  if (nextUnit > device.maxTextureUnits()) {
    log::error("Shader \"" + state->name + "\": samples " + std::to_string(nextUnit) +
               " textures, more than the GPU's " + std::to_string(device.maxTextureUnits()) +
               " units");
    return std::nullopt;
  }
  {
    detail::SavedGlState saved(0);
    // glUniform1i acts on the current program. The units are stored in the program itself, so
    // setting them once here is enough and binds need not repeat it.
    glUseProgram(state->program);
    for (const ShaderUniform& uniform : state->uniforms) {
      if (uniform.textureUnit >= 0) glUniform1i(uniform.location, uniform.textureUnit);
    }
    debugCheckGl("assigning texture units");
  }
  return Shader(std::move(state));
}

const std::string& Shader::name() const { return state_->name; }
// The span points into the shared state, so it is valid only while some handle to this shader
// lives.
std::span<const ShaderUniform> Shader::uniforms() const { return state_->uniforms; }
int Shader::textureUnitCount() const { return state_->textureUnitCount; }
std::uint32_t Shader::nativeHandle() const { return state_->program; }

// A binary search, which relies on the name order compile set up. lower_bound gives the first name
// not less than the key, so a missing name can land on its neighbour; hence the equality check.
std::optional<std::size_t> Shader::findUniform(std::string_view name) const {
  const auto& uniforms = state_->uniforms;
  auto found = std::lower_bound(
      uniforms.begin(), uniforms.end(), name,
      [](const ShaderUniform& uniform, std::string_view key) { return uniform.name < key; });
  if (found == uniforms.end() || found->name != name) return std::nullopt;
  return static_cast<std::size_t>(found - uniforms.begin());
}

// The value count is read from shader_, not from the moved-from argument, so shader_ must stay
// declared before values_. The list never changes size afterwards, and slot indices stay valid.
ShaderParameters::ShaderParameters(Shader shader)
    : shader_(std::move(shader)), values_(shader_.uniforms().size()) {}

// The getters' lookup: an unknown name and a type mismatch both give none, with nothing logged.
std::optional<std::size_t> ShaderParameters::quietSlot(
    std::string_view name, std::initializer_list<UniformType> accepted) const {
  auto index = shader_.findUniform(name);
  if (!index) return std::nullopt;
  const UniformType type = shader_.uniforms()[*index].type;
  if (std::find(accepted.begin(), accepted.end(), type) == accepted.end()) return std::nullopt;
  return index;
}

// The setters' lookup. `setter` only names the caller in the log; an unknown name returns before
// the type is looked at and stays silent.
std::optional<std::size_t> ShaderParameters::slot(std::string_view name,
                                                  std::initializer_list<UniformType> accepted,
                                                  const char* setter) const {
  auto index = shader_.findUniform(name);
  if (!index) return std::nullopt;
  const UniformType type = shader_.uniforms()[*index].type;
  if (std::find(accepted.begin(), accepted.end(), type) != accepted.end()) return index;
  log::error(std::string("ShaderParameters::") + setter + ": \"" + std::string(name) +
             "\" of shader \"" + shader_.name() + "\" is a " + std::string(uniformTypeName(type)) +
             "; nothing set");
  return std::nullopt;
}

bool ShaderParameters::setFloat(std::string_view name, float value) {
  auto index = slot(name, {UniformType::Float}, "setFloat");
  if (!index) return false;
  values_[*index].floats[0] = value;
  return true;
}

bool ShaderParameters::setInt(std::string_view name, int value) {
  auto index = slot(name, {UniformType::Int, UniformType::Bool}, "setInt");
  if (!index) return false;
  // Kept as given even for a Bool uniform: after setting 5, getInt returns 5.
  values_[*index].integer = value;
  return true;
}

bool ShaderParameters::setVector(std::string_view name, const glm::vec2& value) {
  // Pads with zeros, so (1, 2) is stored as (1, 2, 0, 0) and no component of an earlier value
  // survives.
  return setVector(name, glm::vec4(value, 0.0f, 0.0f));
}

bool ShaderParameters::setVector(std::string_view name, const glm::vec4& value) {
  auto index = slot(name, {UniformType::Vector2, UniformType::Vector3, UniformType::Vector4},
                    "setVector");
  if (!index) return false;
  // All four components are stored whatever the uniform's width; the upload takes as many as the
  // type needs. (1, 2, 3, 4) set on a Vector2 draws with 1, 2, yet getVector returns all four.
  std::copy_n(glm::value_ptr(value), 4, values_[*index].floats.begin());
  return true;
}

// Shares storage with setVector, so the later call wins and getVector reads a colour back. A
// Vector2 uniform is refused here.
bool ShaderParameters::setColor(std::string_view name, const Color& color) {
  auto index = slot(name, {UniformType::Vector3, UniformType::Vector4}, "setColor");
  if (!index) return false;
  std::copy_n(glm::value_ptr(color), 4, values_[*index].floats.begin());
  return true;
}

bool ShaderParameters::setMatrix(std::string_view name, const glm::mat4& value) {
  auto index = slot(name, {UniformType::Matrix4}, "setMatrix");
  if (!index) return false;
  // Sixteen floats in glm's column order, which GL also expects; that is why the upload passes
  // GL_FALSE for transposing.
  std::copy_n(glm::value_ptr(value), 16, values_[*index].floats.begin());
  return true;
}

bool ShaderParameters::setTexture(std::string_view name, const Texture& texture) {
  auto index = slot(name, {UniformType::Texture}, "setTexture");
  if (!index) return false;
  values_[*index].texture = texture;
  return true;
}

// A uniform that exists but was never set reads as 0, not as none.
std::optional<float> ShaderParameters::getFloat(std::string_view name) const {
  auto index = quietSlot(name, {UniformType::Float});
  if (!index) return std::nullopt;
  return values_[*index].floats[0];
}

std::optional<int> ShaderParameters::getInt(std::string_view name) const {
  auto index = quietSlot(name, {UniformType::Int, UniformType::Bool});
  if (!index) return std::nullopt;
  return values_[*index].integer;
}

std::optional<glm::vec4> ShaderParameters::getVector(std::string_view name) const {
  auto index = quietSlot(name, {UniformType::Vector2, UniformType::Vector3, UniformType::Vector4});
  if (!index) return std::nullopt;
  return glm::make_vec4(values_[*index].floats.data());
}

std::optional<glm::mat4> ShaderParameters::getMatrix(std::string_view name) const {
  auto index = quietSlot(name, {UniformType::Matrix4});
  if (!index) return std::nullopt;
  return glm::make_mat4(values_[*index].floats.data());
}

// None has two meanings here: no such texture uniform, or one with no texture stored, which draws
// with the fallback.
std::optional<Texture> ShaderParameters::getTexture(std::string_view name) const {
  auto index = quietSlot(name, {UniformType::Texture});
  if (!index) return std::nullopt;
  return values_[*index].texture;
}

namespace detail {

// Checks the device before any GL call, so false means the GL state was not touched. Overrides
// take effect for this upload only; the stored values stay as they are.
bool bindShaderParameters(const ShaderParameters& parameters, const DrawOverrides& overrides) {
  const Shader::State& state = *parameters.shader_.state_;
  if (state.lifetime.expired()) {
    log::error("Shader \"" + state.name + "\": its graphics device is gone; nothing drawn");
    return false;
  }
  glUseProgram(state.program);
  for (std::size_t i = 0; i < state.uniforms.size(); ++i) {
    const ShaderUniform& uniform = state.uniforms[i];
    const float* floats = parameters.values_[i].floats.data();
    // Only the pointer is redirected. An empty state.tint equals no index, so a shader without the
    // tint uniform ignores the override.
    if (overrides.tint != nullptr && state.tint == i) floats = glm::value_ptr(*overrides.tint);
    switch (uniform.type) {
      case UniformType::Float: glUniform1fv(uniform.location, 1, floats); break;
      case UniformType::Vector2: glUniform2fv(uniform.location, 1, floats); break;
      case UniformType::Vector3: glUniform3fv(uniform.location, 1, floats); break;
      case UniformType::Vector4: glUniform4fv(uniform.location, 1, floats); break;
      case UniformType::Int:
      case UniformType::Bool: glUniform1i(uniform.location, parameters.values_[i].integer); break;
      case UniformType::Matrix4: glUniformMatrix4fv(uniform.location, 1, GL_FALSE, floats); break;
      case UniformType::Texture: {
        // The draw's main texture wins over a stored one, and a stored one over the fallback. With
        // none of them, 0 is bound, which leaves the unit without a texture.
        const Texture* texture = overrides.fallbackTexture;
        if (overrides.mainTexture != nullptr && state.mainTexture == i) {
          texture = overrides.mainTexture;
        } else if (parameters.values_[i].texture) {
          texture = &*parameters.values_[i].texture;
        }
        // glBindTexture acts on the active unit, so the unit has to be chosen first.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(uniform.textureUnit));
        glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->nativeHandle() : 0);
        break;
      }
      case UniformType::Unsupported: break;
    }
  }
  debugCheckGl("setting shader parameters");
  return true;
}

}  // namespace detail

}  // namespace engine::render
