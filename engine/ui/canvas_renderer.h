#pragma once
// Puts a world's canvases into the renderer's frame. Made by whoever sets up rendering, next to
// the renderer, and kept while the world renders:
//   render::Renderer renderer(device);
//   ui::CanvasRenderer canvases(world, renderer);
//
// Each frame, for every root canvas in the loaded scenes, in hierarchy order:
// - WorldSpace: drawn by every camera whose culling mask includes the canvas object's layer,
//   after the camera's own objects, through the camera's view-projection, from the picture the
//   painter keeps of it while it stands still (CanvasPainter::prepare);
// - ScreenCamera: drawn by its event camera only;
// - ScreenOverlay (and ScreenCamera without a camera): drawn over the screen after all cameras
//   and before the GUI pass, in screen pixels.
// Disabled canvases, and canvases on inactive objects, are not drawn. Destroying the canvas
// renderer takes its drawers out of the renderer. Main thread only.

#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/canvas_painter.h"

namespace engine {
class World;
}

namespace engine::ui {

class CanvasRenderer {
 public:
  CanvasRenderer(World& world, render::Renderer& renderer);
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  CanvasPainter& painter() { return painter_; }

 private:
  void drawOverlays(render::GraphicsDevice& device, const render::RenderTexture& screen);
  void drawForCamera(const render::CameraView& view);

  World& world_;
  CanvasPainter painter_;
  render::DrawerConnection overlayDrawer_;
  render::DrawerConnection cameraDrawer_;
  // The canvases of the camera being drawn; kept, so a steady frame allocates nothing.
  std::vector<const Canvas*> drawn_;
};

}  // namespace engine::ui
