#pragma once
// Reads pictures back from the GPU without waiting for them. start() has the GPU copy a render
// texture into a picture of its own (a draw, queued like any other) and returns at once; the
// next start() moves that copy on into a pixel-buffer object; take() hands over the oldest
// picture, by then long finished. A recorder starts frame N and takes frame N - depth + 1, so
// neither its frame nor the copy waits for the drawing, on a GPU or on llvmpipe, whose
// read-back of a texture still being drawn would wait for it.
//
// Pictures are whole render textures, RGBA8 with the bottom row first (as
// GraphicsDevice::readPixels gives them), all of the size of the first one started. The
// textures and buffers are made at the first start and kept. Main thread only, with the
// device's context current.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"

namespace engine::render {

class PixelReadback {
 public:
  static constexpr int kMaxDepth = 4;

  // `depth` (2 .. kMaxDepth) pictures may be under way at once.
  PixelReadback(GraphicsDevice& device, int depth);
  ~PixelReadback();
  PixelReadback(const PixelReadback&) = delete;
  PixelReadback& operator=(const PixelReadback&) = delete;

  // Starts reading `texture`. False, logged, when `depth` pictures are under way already (take
  // one first), when its size differs from the first one's, or when the GPU refuses.
  bool start(const RenderTexture& texture);
  // Copies the oldest picture started into `out` (width x height x 4 bytes) and frees its
  // place. False, logged, when none is under way, `out` has another size, or the device is
  // gone.
  bool take(std::span<std::uint8_t> out);

  int pending() const { return count_; }
  int depth() const { return depth_; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t pictureBytes() const;

 private:
  // Moves the picture in `slot` from its texture into its pixel buffer.
  void read(int slot);

  GraphicsDevice& device_;
  std::weak_ptr<ContextLifetime> lifetime_;
  int depth_;
  int width_ = 0;
  int height_ = 0;
  std::array<std::optional<RenderTexture>, kMaxDepth> copies_;
  std::array<std::uint32_t, kMaxDepth> buffers_{};
  // Whether the slot's picture is in its buffer yet (else only in its texture).
  std::array<bool, kMaxDepth> read_{};
  // The ring of pictures under way: oldest at first_.
  int first_ = 0;
  int count_ = 0;
};

}  // namespace engine::render
