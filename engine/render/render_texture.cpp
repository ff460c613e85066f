/*
 * Builds a framebuffer from a colour texture and an optional depth-stencil renderbuffer, and
 * shares it through one reference-counted State. Creation fills the State step by step, so an
 * early return lets its destructor delete whatever was made so far. The State has only a weak link
 * to the context's lifetime and does not keep it alive.
 */
#include "engine/render/render_texture.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <string>

#include "engine/log.h"
#include "engine/render/gl_support.h"
#include "engine/render/graphics_device.h"

namespace engine::render {
namespace {

using detail::debugCheckGl;
using detail::SavedGlState;

}  // namespace

struct RenderTexture::State {
  std::weak_ptr<ContextLifetime> lifetime;
  std::optional<Texture> color;
  GLuint framebuffer = 0;
  GLuint depth = 0;

  // Once the context is gone its object names mean nothing, so the GL deletes are skipped. The
  // colour texture is a member and is destroyed after this body.
  ~State() {
    if (lifetime.expired()) return;
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (depth != 0) glDeleteRenderbuffers(1, &depth);
  }
};

RenderTexture::RenderTexture(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::optional<RenderTexture> RenderTexture::create(GraphicsDevice& device, int width, int height,
                                                   DepthBuffer depth,
                                                   const TextureOptions& options) {
  // The GPU fills only level 0 when drawing, so a render texture's colour has no mipmaps.
  TextureOptions colorOptions = options;
  colorOptions.mipmaps = false;
  auto color = Texture::create(device, width, height, colorOptions);
  if (!color) return std::nullopt;
  auto state = std::make_shared<State>();
  // Set before any GL name is generated: with an empty link the destructor would take the context
  // for lost and delete nothing.
  state->lifetime = device.lifetime();
  state->color = std::move(color);
  GLenum status = GL_FRAMEBUFFER_COMPLETE;
  {
    SavedGlState saved(0);
    glGenFramebuffers(1, &state->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           state->color->nativeHandle(), 0);
    debugCheckGl("attaching a render texture's colour");
    if (depth == DepthBuffer::Depth24) {
      glGenRenderbuffers(1, &state->depth);
      glBindRenderbuffer(GL_RENDERBUFFER, state->depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
      // Depth and stencil share one packed renderbuffer, hence the combined attachment point.
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                state->depth);
      debugCheckGl("attaching a render texture's depth");
    }
    // GL reports on the framebuffer bound at this moment, so the check belongs inside the block
    // that bound it.
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", status);
    log::error("RenderTexture: the " + std::to_string(width) + "x" + std::to_string(height) +
               " framebuffer is incomplete (status " + code + ")");
    return std::nullopt;
  }
  return RenderTexture(std::move(state));
}

// The size is kept by the colour texture alone, so there is no second copy to hold in step.
int RenderTexture::width() const { return state_->color->width(); }
int RenderTexture::height() const { return state_->color->height(); }
bool RenderTexture::hasDepth() const { return state_->depth != 0; }
const Texture& RenderTexture::color() const { return *state_->color; }
std::uint32_t RenderTexture::nativeFramebuffer() const { return state_->framebuffer; }

}  // namespace engine::render
