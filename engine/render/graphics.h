#pragma once
// What components draw with outside the renderer's own passes: inside a post-render hook
// (Component::onRenderImage) a component draws its source image into its destination, through a
// material or unchanged; a lamp script makes a render texture active and reads its pixels back.
// Reached through the world: Graphics::of(world()), none in a run without a renderer.
//
// The active render texture is what readPixels reads from; with none active it is the screen.
// A blit makes its destination active; each Render phase ends with none active.
// Drawing into the destination a camera's post-render chain ends in (the camera's target)
// lands in the camera's viewport only, so an eye's pass never spills into the other eye.
// Every call runs on the main thread; a refused call logs one error and changes nothing.

#include <optional>
#include <span>

#include <glm/vec2.hpp>

#include "engine/render/color.h"
#include "engine/render/pixel_rect.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/render_texture.h"

namespace engine {
class World;
}

namespace engine::render {

class Material;
class Renderer;
class RenderTarget;
class Texture2D;

// Every pass of a material's shader, in order.
inline constexpr int kAllPasses = -1;

class Graphics {
 public:
  // The graphics of the renderer attached to `world` (world.services()), or none.
  static Graphics* of(const World& world);

  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Draws `source` over all of `destination` (the camera's viewport, see above) through
  // `material`, with `source` as its "_MainTex" for this draw: every pass, or only pass `pass`
  // (0 .. count - 1). The destination becomes the active render texture. False, with one error
  // in the log, when the material's shader cannot be had, `pass` does not exist, or the source
  // is the destination.
  bool blit(const RenderTexture& source, const RenderTexture& destination, const Material& material,
            int pass = kAllPasses);
  // The same (every pass) over the triangles of `area` only, the rest of the destination filled
  // with `outside`: for a material whose picture is known to be that colour outside some region
  // (a lens's black rim), so those pixels are not shaded. `area` lists triangles, three corners
  // each, in the texture coordinates of what the blit covers (0 .. 1, v up), which is also the
  // v_uv the shader gets there: within the triangles the picture is the plain blit's.
  bool blit(const RenderTexture& source, const RenderTexture& destination, const Material& material,
            std::span<const glm::vec2> area, const Color& outside);
  // The source unchanged, stretched over the destination.
  bool blit(const RenderTexture& source, const RenderTexture& destination);
  // The same into a scene render texture, given GPU storage when it has none yet.
  bool blit(const RenderTexture& source, const RenderTarget& destination, const Material& material,
            int pass = kAllPasses);
  bool blit(const RenderTexture& source, const RenderTarget& destination);

  // The active render texture; a scene one gets GPU storage when it has none yet.
  void setActive(const RenderTexture& target);
  bool setActive(const RenderTarget& target);
  // None active: reads come from the screen.
  void clearActive();
  const RenderTexture* active() const { return active_ ? &*active_ : nullptr; }

  // Copies the pixels `source` of the active render texture (or the screen) into `destination`
  // with their lower-left corner at (destX, destY): the CPU copy changes at once (getPixel reads
  // it), the GPU copy at its next use. A rectangle outside either logs an error and changes
  // nothing. This waits for the GPU: cheap for one texel, costly for a whole picture.
  bool readPixels(Texture2D& destination, const PixelRect& source, int destX = 0, int destY = 0);

 private:
  friend class Renderer;
  explicit Graphics(Renderer& renderer) : renderer_(renderer) {}

  Renderer& renderer_;
  std::optional<RenderTexture> active_;
  std::optional<CpuTexture> scratch_;
};

}  // namespace engine::render
