#pragma once
// A render texture of the scene: what a camera draws into instead of the screen, what a
// post-render component fills, what a lamp script reads back. It is a description (size, depth,
// sampling); the Renderer gives it GPU storage (a RenderTexture, engine/render/render_texture.h)
// the first time it is drawn into or read, and keeps that storage with it. So it can be made,
// shared and sized with no graphics device at all.
//
// Shared by handle: scene settings hold a std::shared_ptr, and every holder sees the same
// pictures. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/render/render_texture.h"
#include "engine/render/texture.h"

namespace engine::render {

class RenderTarget {
 public:
  // A target of width x height pixels (1 .. CpuTexture::kMaxSize each), with a depth buffer
  // when `depth` is set. A size out of range logs an error and gives none.
  static std::shared_ptr<RenderTarget> create(int width, int height, bool depth = true,
                                              const TextureOptions& sampling = {});

  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool hasDepth() const { return depth_; }
  const TextureOptions& sampling() const { return sampling_; }

  // A new size; the GPU storage is made anew at its next use, its pictures lost. A size out of
  // range logs an error and changes nothing.
  bool resize(int width, int height);

 private:
  friend class Renderer;

  RenderTarget(int width, int height, bool depth, const TextureOptions& sampling);

  struct Gpu {
    std::uint64_t owner = 0;
    RenderTexture texture;
  };

  int width_;
  int height_;
  bool depth_;
  TextureOptions sampling_;
  // Filled by the renderer that `owner` names; another renderer makes its own.
  mutable std::optional<Gpu> gpu_;
};

}  // namespace engine::render
