#pragma once
// A texture the GPU draws into: an RGBA8 colour texture, and optionally a depth buffer, attached
// to one framebuffer. A shared handle like Texture. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/render/texture.h"

namespace engine::render {

class GraphicsDevice;

enum class DepthBuffer {
  None,
  // 24-bit depth with 8-bit stencil.
  Depth24,
};

class RenderTexture {
 public:
  // A target of the given size, its colour transparent black. A size the GPU refuses, or a
  // framebuffer the driver reports incomplete, logs an error and gives none.
  static std::optional<RenderTexture> create(GraphicsDevice& device, int width, int height,
                                             DepthBuffer depth = DepthBuffer::None,
                                             const TextureOptions& options = {});

  int width() const;
  int height() const;
  bool hasDepth() const;

  // The colour texture, to be sampled by later draws (a camera's image going into a blit).
  const Texture& color() const;

  // The driver's name for the framebuffer object; for the render sources and for tests.
  std::uint32_t nativeFramebuffer() const;

  bool operator==(const RenderTexture& other) const { return state_ == other.state_; }

 private:
  struct State;
  explicit RenderTexture(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace engine::render
