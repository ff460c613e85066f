#pragma once
// For the render sources only: GL error checks and GL state saved around a call. The types are
// plain integers; the GL headers stay in the sources.

#include <array>
#include <cstdint>
#include <string_view>

namespace engine::render::detail {

// Reads every pending GL error and logs each as "GL error <name> after <label>"; true when
// there was none.
bool drainGlErrors(std::string_view label);

// The check after each step of a GL sequence, in builds without NDEBUG; free in release builds.
inline void debugCheckGl(std::string_view label) {
#ifndef NDEBUG
  drainGlErrors(label);
#else
  (void)label;
#endif
}

// Saves the GL state the render layer changes and puts it back when it goes out of scope: the
// bindings (program, vertex array, buffers, framebuffers, textures and samplers of the first
// `textureUnits` units), viewport, scissor, blending, the enabled tests, write masks, clear
// values and pixel store settings. useNeutralState() then sets what our draws assume.
class SavedGlState {
 public:
  static constexpr int kMaxUnits = 32;

  explicit SavedGlState(int textureUnits = 1);
  ~SavedGlState();
  SavedGlState(const SavedGlState&) = delete;
  SavedGlState& operator=(const SavedGlState&) = delete;

  // No blending, no depth, stencil, scissor or culling, every channel written, pixel store at
  // its defaults with no pixel buffers bound, no sampler objects on the saved units.
  void useNeutralState() const;

 private:
  int textureUnits_;
  std::int32_t program_ = 0;
  std::int32_t vertexArray_ = 0;
  std::int32_t arrayBuffer_ = 0;
  std::int32_t activeTexture_ = 0;
  std::array<std::int32_t, kMaxUnits> textures_{};
  std::array<std::int32_t, kMaxUnits> samplers_{};
  std::int32_t drawFramebuffer_ = 0;
  std::int32_t readFramebuffer_ = 0;
  std::int32_t renderbuffer_ = 0;
  std::int32_t packBuffer_ = 0;
  std::int32_t unpackBuffer_ = 0;
  std::array<std::int32_t, 4> viewport_{};
  std::array<std::int32_t, 4> scissorBox_{};
  std::array<float, 4> clearColor_{};
  float clearDepth_ = 1.0f;
  std::int32_t clearStencil_ = 0;
  std::array<std::uint8_t, 4> colorMask_{};
  std::uint8_t depthMask_ = 1;
  std::int32_t stencilWriteMask_ = 0;
  std::array<std::int32_t, 6> blend_{};  // src rgb, dst rgb, src alpha, dst alpha, eq rgb, eq alpha
  std::array<std::int32_t, 10> pixelStore_{};
  std::array<std::uint8_t, 9> enabled_{};
};

}  // namespace engine::render::detail
