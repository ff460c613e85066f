#pragma once
// What the renderer draws over the screen in the frame's Gui phase: an immediate-mode overlay
// (engine/gui's Gui is the one the engine has). The renderer finds it as a world service under
// this interface, so the render layer never names the overlay's own type.

#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "engine/world.h"

namespace engine::render {

class ScreenOverlay {
 public:
  virtual ~ScreenOverlay() = default;
  // At the start of the Gui phase, before any GUI hook.
  virtual void beginFrame(World& world) = 0;
  // Before each component's GUI hook.
  virtual void beginHook() = 0;
  // At the end of the phase: draws what the hooks asked for into `screen`.
  virtual void render(GraphicsDevice& device, const RenderTexture& screen) = 0;
};

}  // namespace engine::render
