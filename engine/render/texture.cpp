/*
 * Makes RGBA8 textures in OpenGL ES and changes their pixels and sampling later. Both create
 * overloads end in the one that takes a CpuTexture: it fills a State, allocates storage, uploads
 * level 0 and then sets the sampling. Copies of a Texture share that State, so a change through
 * one copy shows in the others. The calls that change a texture first ask the State whether the
 * device still lives, then bind the texture to unit 0 while a SavedGlState is in scope.
 */
#include "engine/render/texture.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <string>

#include "engine/log.h"
#include "engine/render/gl_support.h"
#include "engine/render/graphics_device.h"

namespace engine::render {
namespace {

using detail::debugCheckGl;
using detail::SavedGlState;

GLint glFilter(FilterMode filter) { return filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR; }

// GL accepts the mipmap filters for minification alone, which is why magnification goes through
// glFilter directly.
GLint glMinFilter(FilterMode filter, bool mipmaps) {
  if (!mipmaps) return glFilter(filter);
  return filter == FilterMode::Point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
}

// Levels down to 1x1 along the longer side.
int mipmapLevels(int width, int height) {
  // Starts at 1 to count level 0 itself. Halving rounds down, as GL sizes its levels: 300x200 goes
  // 300, 150, 75, 37, 18, 9, 4, 2, 1, which gives 9. glTexStorage2D refuses a count above this.
  int levels = 1;
  for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
  return levels;
}

GLint glWrap(WrapMode wrap) {
  switch (wrap) {
    case WrapMode::Clamp: return GL_CLAMP_TO_EDGE;
    case WrapMode::Repeat: return GL_REPEAT;
    case WrapMode::Mirror: return GL_MIRRORED_REPEAT;
  }
  // Reached just for a value outside the enumerators.
  return GL_CLAMP_TO_EDGE;
}

// With the texture bound to GL_TEXTURE_2D.
void applySampling(FilterMode filter, WrapMode wrap, bool mipmaps) {
  // The minifying filter depends on both the filter and the mipmaps, so the three settings are
  // applied together even when one changed.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glMinFilter(filter, mipmaps));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, glWrap(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, glWrap(wrap));
  debugCheckGl("setting texture sampling");
}

}  // namespace

// The link to the device is weak: a texture that outlives its device does not prolong the
// context's lifetime, it just finds it expired.
struct Texture::State {
  std::weak_ptr<ContextLifetime> lifetime;
  GLuint name = 0;
  int width = 0;
  int height = 0;
  FilterMode filter = FilterMode::Bilinear;
  WrapMode wrap = WrapMode::Clamp;
  bool mipmaps = false;

  // The name is still 0 if creation stopped before glGenTextures. Once the device is gone the name
  // must not reach GL, where it could belong to another context's texture.
  ~State() {
    if (name != 0 && !lifetime.expired()) glDeleteTextures(1, &name);
  }

  // `call` serves the log line alone.
  bool alive(const char* call) const {
    if (!lifetime.expired()) return true;
    log::error(std::string("Texture::") + call + ": its graphics device is gone");
    return false;
  }
};

Texture::Texture(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::optional<Texture> Texture::create(GraphicsDevice& device, int width, int height,
                                       const TextureOptions& options) {
  const int limit = device.maxTextureSize();
  // Refuses a bad size before memory for the zeros is allocated.
  if (width < 1 || height < 1 || width > limit || height > limit) {
    log::error("Texture: size " + std::to_string(width) + "x" + std::to_string(height) +
               " is outside 1.." + std::to_string(limit));
    return std::nullopt;
  }
  // Texture storage starts undefined in GLES; zeros make it the documented transparent black.
  auto zeros = CpuTexture::create(width, height);
  if (!zeros) return std::nullopt;
  return create(device, *zeros, options);
}

std::optional<Texture> Texture::create(GraphicsDevice& device, const CpuTexture& pixels,
                                       const TextureOptions& options) {
  const int limit = device.maxTextureSize();
  if (pixels.width() > limit || pixels.height() > limit) {
    log::error("Texture: size " + std::to_string(pixels.width()) + "x" +
               std::to_string(pixels.height()) + " is beyond the GPU's " + std::to_string(limit));
    return std::nullopt;
  }
  // Made before the GL calls, so that its destructor deletes the texture name on a failed return
  // as well as at the end of normal use.
  auto state = std::make_shared<State>();
  state->lifetime = device.lifetime();
  state->width = pixels.width();
  state->height = pixels.height();
  state->filter = options.filter;
  state->wrap = options.wrap;
  state->mipmaps = options.mipmaps;
  // Errors from before are not ours to report as this texture's.
  detail::drainGlErrors("the calls before creating a texture");
  {
    // This block ends `saved` before the errors are drained below, so an error raised while it
    // goes out of scope still counts against this creation.
    SavedGlState saved(1);
    saved.useNeutralState();
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &state->name);
    glBindTexture(GL_TEXTURE_2D, state->name);
    const int levels = state->mipmaps ? mipmapLevels(state->width, state->height) : 1;
    // This storage is immutable: size and level count are fixed from here on. That is why pixels
    // arrive through glTexSubImage2D and why upload refuses another size.
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, state->width, state->height);
    debugCheckGl("allocating texture storage");
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, state->width, state->height, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.pixels().data());
    debugCheckGl("uploading texture pixels");
    if (state->mipmaps) {
      // Must follow the upload, since the smaller levels are computed from level 0.
      glGenerateMipmap(GL_TEXTURE_2D);
      debugCheckGl("building mipmaps");
    }
    applySampling(state->filter, state->wrap, state->mipmaps);
  }
  // On failure `state` is the sole owner, so returning deletes the half-made texture.
  if (!detail::drainGlErrors("creating a texture")) {
    log::error("Texture: the GPU refused a " + std::to_string(state->width) + "x" +
               std::to_string(state->height) + " texture");
    return std::nullopt;
  }
  return Texture(std::move(state));
}

// These getters read the State without a GL call, so they still answer after the device is gone.
int Texture::width() const { return state_->width; }
int Texture::height() const { return state_->height; }
FilterMode Texture::filter() const { return state_->filter; }
WrapMode Texture::wrap() const { return state_->wrap; }
bool Texture::hasMipmaps() const { return state_->mipmaps; }
std::uint32_t Texture::nativeHandle() const { return state_->name; }

bool Texture::upload(const CpuTexture& pixels, bool updateMipmaps) {
  if (!state_->alive("upload")) return false;
  if (pixels.width() != state_->width || pixels.height() != state_->height) {
    log::error("Texture::upload: " + std::to_string(pixels.width()) + "x" +
               std::to_string(pixels.height()) + " pixels for a " + std::to_string(state_->width) +
               "x" + std::to_string(state_->height) + " texture");
    return false;
  }
  SavedGlState saved(1);
  saved.useNeutralState();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, state_->name);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, state_->width, state_->height, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels.pixels().data());
  debugCheckGl("uploading texture pixels");
  // For a texture without mipmaps `updateMipmaps` has no effect.
  if (state_->mipmaps && updateMipmaps) {
    glGenerateMipmap(GL_TEXTURE_2D);
    debugCheckGl("building mipmaps");
  }
  return true;
}

void Texture::setFilter(FilterMode filter) {
  if (!state_->alive("setFilter")) return;
  // Stored first, because applySampling below reads the State. Pixels and storage stay as they
  // are.
  state_->filter = filter;
  SavedGlState saved(1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, state_->name);
  applySampling(state_->filter, state_->wrap, state_->mipmaps);
}

void Texture::setWrap(WrapMode wrap) {
  if (!state_->alive("setWrap")) return;
  // One mode serves both axes; applySampling sets it for S and T.
  state_->wrap = wrap;
  SavedGlState saved(1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, state_->name);
  applySampling(state_->filter, state_->wrap, state_->mipmaps);
}

}  // namespace engine::render
