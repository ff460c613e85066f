#include "engine/ui/canvas_renderer.h"

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"

namespace engine::ui {
namespace {

template <class F>
void forEachRootCanvas(const World& world, F&& f) {
  world.visitObjects(Inactive::Exclude, [&](const Object& o) {
    if (const Canvas* canvas = o.getComponent<Canvas>();
        canvas && canvas->enabled() && canvas->isRootCanvas())
      f(*canvas);
    return true;
  });
}

}  // namespace

CanvasRenderer::CanvasRenderer(World& world, render::Renderer& renderer)
    : world_(world),
      painter_(renderer.device(),
               [&renderer](const render::Texture2D& t) { return renderer.textureOf(t); }) {
  overlayDrawer_ = renderer.addOverlayDrawer(
      [this](render::GraphicsDevice& device, const render::RenderTexture& screen) {
        drawOverlays(device, screen);
      });
  cameraDrawer_ = renderer.addCameraDrawer([this](const render::CameraView& view) { drawForCamera(view); });
}

void CanvasRenderer::drawOverlays(render::GraphicsDevice&, const render::RenderTexture& screen) {
  const Mat4 toClip =
      screenToClip(static_cast<float>(screen.width()), static_cast<float>(screen.height()));
  // Every canvas of the pass in one draw: they lie over each other in this order anyway.
  if (!painter_.begin(toClip)) return;
  forEachRootCanvas(world_, [&](const Canvas& canvas) {
    const RenderMode mode = canvas.renderMode();
    if (mode == RenderMode::ScreenOverlay ||
        (mode == RenderMode::ScreenCamera && canvas.eventCamera() == nullptr))
      painter_.add(canvas);
  });
  painter_.end();
}

void CanvasRenderer::drawForCamera(const render::CameraView& view) {
  if (!painter_.begin(view.viewProjection)) return;
  forEachRootCanvas(world_, [&](const Canvas& canvas) {
    const RenderMode mode = canvas.renderMode();
    const bool drawn =
        (mode == RenderMode::WorldSpace && view.sees(canvas.object().layer())) ||
        (mode == RenderMode::ScreenCamera && canvas.eventCamera() == &view.camera);
    if (drawn) painter_.add(canvas);
  });
  painter_.end();
}

}  // namespace engine::ui
