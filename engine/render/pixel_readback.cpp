/*
 * Reads render textures back through a ring of slots, each with a texture copy and a pixel buffer.
 * A picture is copied into its slot's texture by start(), moved into the buffer by a later start()
 * or, failing that, by take(), and then mapped and copied out, oldest first. The slots in use are
 * the count_ ones from first_ on, wrapping at depth_, and read_ tells how far each has come. With
 * depth 3, three starts fill slots 0, 1 and 2; one take() frees slot 0, and the next start() uses
 * it again.
 */
#include "engine/render/pixel_readback.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/log.h"
#include "engine/render/gl_support.h"

namespace engine::render {

using detail::debugCheckGl;
using detail::SavedGlState;

PixelReadback::PixelReadback(GraphicsDevice& device, int depth)
    : device_(device), lifetime_(device.lifetime()), depth_(std::clamp(depth, 2, kMaxDepth)) {}

PixelReadback::~PixelReadback() {
  // Once the context is gone its buffer names mean nothing, and a zero first name means no start()
  // got as far as making buffers.
  if (lifetime_.expired() || buffers_[0] == 0) return;
  glDeleteBuffers(depth_, buffers_.data());
}

std::size_t PixelReadback::pictureBytes() const {
  // Widened before multiplying so that the product is not formed in int. It is 0 until the first
  // start() sets the size.
  return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4;
}

bool PixelReadback::start(const RenderTexture& texture) {
  if (lifetime_.expired()) {
    log::error("PixelReadback: the graphics device is gone");
    return false;
  }
  if (count_ == depth_) {
    log::error("PixelReadback: " + std::to_string(depth_) + " pictures are under way already");
    return false;
  }
  // A zero first buffer marks the ring as not set up. The buffers are made after all the copies,
  // so a failed copy leaves the mark and the next start() tries again with its own texture's size.
  if (buffers_[0] == 0) {
    width_ = texture.width();
    height_ = texture.height();
    for (int i = 0; i < depth_; ++i) {
      copies_[static_cast<std::size_t>(i)] =
          RenderTexture::create(device_, width_, height_, DepthBuffer::None);
      if (!copies_[static_cast<std::size_t>(i)]) {
        log::error("PixelReadback: no " + std::to_string(width_) + "x" + std::to_string(height_) +
                   " picture for the copies");
        return false;
      }
    }
    SavedGlState saved(0);
    saved.useNeutralState();
    glGenBuffers(depth_, buffers_.data());
    for (int i = 0; i < depth_; ++i) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[static_cast<std::size_t>(i)]);
      // Null data reserves the storage without filling it.
      glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(pictureBytes()), nullptr,
                   GL_STREAM_READ);
    }
    debugCheckGl("making read-back buffers");
  } else if (texture.width() != width_ || texture.height() != height_) {
    log::error("PixelReadback: a " + std::to_string(texture.width()) + "x" +
               std::to_string(texture.height()) + " picture, where the reads are " +
               std::to_string(width_) + "x" + std::to_string(height_));
    return false;
  }
  // The copies of earlier starts have been drawn by now: on into their buffers.
  for (int i = 0; i < count_; ++i) {
    // Only the newest picture can still be unread here, because every earlier start() has run this
    // loop over those before it.
    const int slot = (first_ + i) % depth_;
    if (!read_[static_cast<std::size_t>(slot)]) read(slot);
  }
  // The full-ring check above guarantees that this slot is free: with depth 3, first_ 2 and count_
  // 2, slots 2 and 0 are taken and this gives 1.
  const int slot = (first_ + count_) % depth_;
  {
    SavedGlState saved(0);
    saved.useNeutralState();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, texture.nativeFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER,
                      copies_[static_cast<std::size_t>(slot)]->nativeFramebuffer());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // On failure count_ stays as it was, so the slot remains free and earlier pictures are still
  // there to take.
  if (!detail::drainGlErrors("copying a picture to read back")) return false;
  // The flag may still be true from the slot's last use; left so, take() would hand out the old
  // picture.
  read_[static_cast<std::size_t>(slot)] = false;
  ++count_;
  return true;
}

void PixelReadback::read(int slot) {
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, copies_[static_cast<std::size_t>(slot)]->nativeFramebuffer());
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[static_cast<std::size_t>(slot)]);
  // With a pack buffer bound, the last argument is an offset into it, so null means its start and
  // no client memory is written.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  debugCheckGl("reading a picture into its buffer");
  read_[static_cast<std::size_t>(slot)] = true;
}

bool PixelReadback::take(std::span<std::uint8_t> out) {
  if (count_ == 0) {
    log::error("PixelReadback: no read is under way");
    return false;
  }
  if (lifetime_.expired()) {
    log::error("PixelReadback: the graphics device is gone; the pictures under way are lost");
    // Emptying the ring brings pending() to 0, so a caller that drains until then comes to an end.
    count_ = 0;
    return false;
  }
  // Checked before the slot is given up, so the picture can still be taken with a span of the
  // right size.
  if (out.size() != pictureBytes()) {
    log::error("PixelReadback: " + std::to_string(out.size()) + " bytes for a picture of " +
               std::to_string(pictureBytes()));
    return false;
  }
  const int slot = first_;
  // Happens when no start() has followed the picture's own; mapping may then have to wait for the
  // GPU.
  if (!read_[static_cast<std::size_t>(slot)]) read(slot);
  // The place is freed before mapping, so a picture that cannot be mapped is dropped and does not
  // block the ring.
  first_ = (first_ + 1) % depth_;
  --count_;
  SavedGlState saved(0);
  saved.useNeutralState();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[static_cast<std::size_t>(slot)]);
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                        static_cast<GLsizeiptr>(pictureBytes()), GL_MAP_READ_BIT);
  if (mapped == nullptr) {
    detail::drainGlErrors("mapping a read-back");
    log::error("PixelReadback: the picture cannot be mapped; it is lost");
    return false;
  }
  std::memcpy(out.data(), mapped, out.size());
  // The buffer must be unmapped before a later glReadPixels can write into it.
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  debugCheckGl("finishing a read-back");
  return true;
}

}  // namespace engine::render
