/*
 * Logs pending GL errors, and saves GL state so that work done in between can change it freely.
 * SavedGlState reads the state when constructed and writes it back when destroyed, so its scope
 * brackets that work; useNeutralState() can be called inside the scope to start from known
 * settings. Saving, neutralising and restoring walk the same two tables, which keeps them in step.
 * All of it needs the GL context to be current on the calling thread.
 */
#include "engine/render/gl_support.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/log.h"

namespace engine::render::detail {
namespace {

// Null for a code without a name here; the caller then prints the number in hex.
const char* glErrorName(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return nullptr;
  }
}

// Entry i pairs with enabled_[i]. A capability added here is saved, switched off by
// useNeutralState() and restored, and enabled_ needs a slot for it.
constexpr std::array<GLenum, 9> kCapabilities = {
    GL_BLEND,        GL_DEPTH_TEST,          GL_CULL_FACE,
    GL_SCISSOR_TEST, GL_STENCIL_TEST,        GL_RASTERIZER_DISCARD,
    GL_DITHER,       GL_POLYGON_OFFSET_FILL, GL_SAMPLE_ALPHA_TO_COVERAGE,
};

// Entry i pairs with pixelStore_[i]. The PACK settings shape read-backs and the UNPACK ones shape
// uploads.
constexpr std::array<GLenum, 10> kPixelStore = {
    GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,    GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS,
    GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,  GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS,
    GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
};

// glGetIntegerv reports object names as signed integers, while the bind calls take unsigned ones.
GLuint asName(std::int32_t value) { return static_cast<GLuint>(value); }

}  // namespace

bool drainGlErrors(std::string_view label) {
  bool clean = true;
  // A lost context can report errors forever; a handful is all the log needs.
  for (int i = 0; i < 16; ++i) {
    // Each call returns and clears one recorded error, and several can be waiting, so one call is
    // not enough.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    clean = false;
    std::string line = "GL error ";
    if (const char* name = glErrorName(error)) {
      line += name;
    } else {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04x", error);
      line += code;
    }
    line += " after ";
    line += label;
    log::error(line);
  }
  return clean;
}

// The clamp keeps the loops inside the per-unit arrays. Units from textureUnits_ upward are
// neither saved nor restored, so work in the scope should leave them alone.
SavedGlState::SavedGlState(int textureUnits)
    : textureUnits_(std::clamp(textureUnits, 0, kMaxUnits)) {
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
  // This binding is not part of the vertex array object, so it needs saving on its own; the
  // element array binding is, and returns with the object.
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
  for (int unit = 0; unit < textureUnits_; ++unit) {
    // Texture and sampler queries answer for the active unit, so each unit is made active in turn.
    // The caller's active unit had to be read before this loop.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &samplers_[unit]);
  }
  // Saving must leave the state as it found it.
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
  glGetIntegerv(GL_VIEWPORT, viewport_.data());
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox_.data());
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor_.data());
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth_);
  glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &clearStencil_);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_.data());
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilWriteMask_);
  // Slots 0 to 3 hold the blend factors and 4 and 5 the equations; the destructor reads them by
  // the same numbers.
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_[4]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_[5]);
  for (std::size_t i = 0; i < kPixelStore.size(); ++i) glGetIntegerv(kPixelStore[i], &pixelStore_[i]);
  for (std::size_t i = 0; i < kCapabilities.size(); ++i) enabled_[i] = glIsEnabled(kCapabilities[i]);
}

// Objects that were bound at construction must still exist here, since they are bound again by
// name.
SavedGlState::~SavedGlState() {
  glUseProgram(asName(program_));
  glBindVertexArray(asName(vertexArray_));
  glBindBuffer(GL_ARRAY_BUFFER, asName(arrayBuffer_));
  for (int unit = 0; unit < textureUnits_; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, asName(textures_[unit]));
    // glBindSampler takes the plain unit index, not GL_TEXTURE0 plus the index.
    glBindSampler(static_cast<GLuint>(unit), asName(samplers_[unit]));
  }
  // Has to follow the loop, which moves the active unit.
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  // Draw and read framebuffers can differ, so each is bound to its own target; GL_FRAMEBUFFER
  // would set both.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, asName(drawFramebuffer_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, asName(readFramebuffer_));
  glBindRenderbuffer(GL_RENDERBUFFER, asName(renderbuffer_));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, asName(packBuffer_));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, asName(unpackBuffer_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
  glClearColor(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
  glClearDepthf(clearDepth_);
  glClearStencil(clearStencil_);
  glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
  glDepthMask(depthMask_);
  glStencilMask(static_cast<GLuint>(stencilWriteMask_));
  glBlendFuncSeparate(static_cast<GLenum>(blend_[0]), static_cast<GLenum>(blend_[1]),
                      static_cast<GLenum>(blend_[2]), static_cast<GLenum>(blend_[3]));
  glBlendEquationSeparate(static_cast<GLenum>(blend_[4]), static_cast<GLenum>(blend_[5]));
  for (std::size_t i = 0; i < kPixelStore.size(); ++i) glPixelStorei(kPixelStore[i], pixelStore_[i]);
  for (std::size_t i = 0; i < kCapabilities.size(); ++i) {
    if (enabled_[i]) {
      glEnable(kCapabilities[i]);
    } else {
      glDisable(kCapabilities[i]);
    }
  }
  debugCheckGl("restoring GL state");
}

// Changes only state that the constructor saved, so the destructor undoes all of it.
void SavedGlState::useNeutralState() const {
  // Dithering goes too: it would make read-backs inexact on drivers that dither 8-bit targets.
  for (GLenum capability : kCapabilities) glDisable(capability);
  // Clears obey the write masks too: a channel left masked would keep its old contents.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  // While a pack or unpack buffer is bound, GL takes the pixel pointer of a read-back or upload as
  // an offset into that buffer, not as a memory address.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (std::size_t i = 0; i < kPixelStore.size(); ++i) {
    // GL accepts only 1, 2, 4 or 8 as an alignment, so 0 would be an error. With 4, RGBA8 rows get
    // no padding, as their length is a multiple of 4.
    const bool alignment = kPixelStore[i] == GL_PACK_ALIGNMENT || kPixelStore[i] == GL_UNPACK_ALIGNMENT;
    glPixelStorei(kPixelStore[i], alignment ? 4 : 0);
  }
  // A bound sampler object overrides the texture's own filter and wrap settings; 0 lets those
  // apply.
  for (int unit = 0; unit < textureUnits_; ++unit) glBindSampler(static_cast<GLuint>(unit), 0);
  debugCheckGl("setting neutral GL state");
}

}  // namespace engine::render::detail
