/*
 * Holds the size and sampling of a scene render target and lets no size through unchecked. A new
 * target has no GPU storage, and a real change of size drops what there is, so the renderer makes
 * it anew when next needed.
 */
#include "engine/render/render_target.h"

#include <string>

#include "engine/log.h"
#include "engine/render/cpu_texture.h"

namespace engine::render {
namespace {

bool validSize(int width, int height, const char* what) {
  if (width >= 1 && height >= 1 && width <= CpuTexture::kMaxSize && height <= CpuTexture::kMaxSize) {
    return true;
  }
  log::error(std::string(what) + ": size " + std::to_string(width) + "x" + std::to_string(height) +
             " is outside 1.." + std::to_string(CpuTexture::kMaxSize));
  return false;
}

}  // namespace

RenderTarget::RenderTarget(int width, int height, bool depth, const TextureOptions& sampling)
    : width_(width), height_(height), depth_(depth), sampling_(sampling) {
  // Drawing fills level 0 only, so sampling() reports no mipmaps whatever the caller asked for.
  sampling_.mipmaps = false;
}

std::shared_ptr<RenderTarget> RenderTarget::create(int width, int height, bool depth,
                                                   const TextureOptions& sampling) {
  if (!validSize(width, height, "RenderTarget")) return nullptr;
  return std::shared_ptr<RenderTarget>(new RenderTarget(width, height, depth, sampling));
}

bool RenderTarget::resize(int width, int height) {
  if (!validSize(width, height, "RenderTarget::resize")) return false;
  // An unchanged size returns before the reset, so the storage and its pictures survive.
  if (width == width_ && height == height_) return true;
  width_ = width;
  height_ = height;
  gpu_.reset();
  return true;
}

}  // namespace engine::render
