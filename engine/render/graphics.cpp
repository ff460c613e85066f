/*
 * Draws and read-backs that components ask for outside the renderer's own passes. The blits hand
 * the drawing to Renderer::blitInto and record the destination in active_ only once it succeeds,
 * so a refused draw leaves the earlier active texture in place. Overloads taking a RenderTarget
 * first have the renderer resolve it to a RenderTexture. readPixels then reads whatever active_
 * holds, or else the screen, through scratch_ into the caller's texture.
 */
#include "engine/render/graphics.h"

#include <string>

#include "engine/log.h"
#include "engine/render/material.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"

namespace engine::render {

Graphics* Graphics::of(const World& world) {
  // Without a renderer among the world's services the answer is null, so callers must check it.
  Renderer* renderer = world.services().get<Renderer>();
  return renderer ? &renderer->graphics() : nullptr;
}

bool Graphics::blit(const RenderTexture& source, const RenderTexture& destination,
                    const Material& material, int pass) {
  if (!renderer_.blitInto(source.color(), destination, &material, pass)) return false;
  active_ = destination;
  return true;
}

bool Graphics::blit(const RenderTexture& source, const RenderTexture& destination,
                    const Material& material, std::span<const glm::vec2> area,
                    const Color& outside) {
  if (!renderer_.blitInto(source.color(), destination, &material, kAllPasses,
                          Renderer::BlitArea{area, outside}))
    return false;
  active_ = destination;
  return true;
}

bool Graphics::blit(const RenderTexture& source, const RenderTexture& destination) {
  if (!renderer_.blitInto(source.color(), destination, nullptr, kAllPasses)) return false;
  active_ = destination;
  return true;
}

bool Graphics::blit(const RenderTexture& source, const RenderTarget& destination,
                    const Material& material, int pass) {
  // Null means the target could not be resolved; the blit is then refused before anything is drawn
  // and active_ keeps its value.
  const RenderTexture* gpu = renderer_.renderTextureOf(destination);
  return gpu != nullptr && blit(source, RenderTexture(*gpu), material, pass);
}

bool Graphics::blit(const RenderTexture& source, const RenderTarget& destination) {
  const RenderTexture* gpu = renderer_.renderTextureOf(destination);
  return gpu != nullptr && blit(source, RenderTexture(*gpu));
}

void Graphics::setActive(const RenderTexture& target) { active_ = target; }

bool Graphics::setActive(const RenderTarget& target) {
  const RenderTexture* gpu = renderer_.renderTextureOf(target);
  if (gpu == nullptr) return false;
  active_ = *gpu;
  return true;
}

// Pointers handed out by active() point into active_, so they must not be used after this.
void Graphics::clearActive() { active_.reset(); }

bool Graphics::readPixels(Texture2D& destination, const PixelRect& source, int destX, int destY) {
  const RenderTexture* from = active_ ? &*active_ : renderer_.screen();
  if (from == nullptr) {
    log::error("Graphics::readPixels: no render texture is active and no frame has been rendered");
    return false;
  }
  // The landing area has the source's size, so pixels are never scaled. Both rectangles are
  // checked before anything is touched: a read 4 wide at destX 6 would need columns 6 to 9, too
  // many for a texture 8 wide.
  const PixelRect landing{destX, destY, source.width, source.height};
  if (!source.fitsIn(from->width(), from->height()) ||
      !landing.fitsIn(destination.width(), destination.height())) {
    log::error("Graphics::readPixels: a " + std::to_string(source.width) + "x" +
               std::to_string(source.height) + " read from (" + std::to_string(source.x) + ", " +
               std::to_string(source.y) + ") into (" + std::to_string(destX) + ", " +
               std::to_string(destY) + ") does not fit the " + std::to_string(from->width()) +
               "x" + std::to_string(from->height()) + " picture and the " +
               std::to_string(destination.width()) + "x" + std::to_string(destination.height()) +
               " texture");
    return false;
  }
  // The same read every frame (a lamp script sampling a picture) reuses its scratch texture.
  if (!scratch_ || scratch_->width() != source.width || scratch_->height() != source.height) {
    // create refuses sizes outside 1 .. kMaxSize; scratch_ is then empty, so the next call tries
    // again.
    scratch_ = CpuTexture::create(source.width, source.height);
    if (!scratch_) return false;
  }
  GraphicsDevice& device = renderer_.device();
  // The device's readPixels is given no texture, only a rectangle, so the target must be set
  // first.
  device.setTarget(*from);
  if (!device.readPixels(source, *scratch_)) return false;
  // The scratch holds just the rectangle, so the copy starts at its (0, 0), not at source.x and
  // source.y.
  return destination.copyFrom(*scratch_, 0, 0, source.width, source.height, destX, destY);
}

}  // namespace engine::render
