#include "engine/ui/canvas_renderer.h"

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"

namespace engine::ui {
namespace {

// Root canvases lie where a walk from the top first meets a canvas (enabled or not): nothing
// below one is a root, so the walk stops there instead of visiting every element of every menu.
template <class F>
void visitRootCanvases(const Object& object, F& f) {
  if (!object.activeInHierarchy()) return;
  if (const Canvas* canvas = object.getComponent<Canvas>()) {
    if (canvas->enabled()) f(*canvas);
    return;
  }
  const Transform& t = object.transform();
  for (std::size_t i = 0; i < t.childCount(); ++i) visitRootCanvases(t.child(i).object(), f);
}

template <class F>
void forEachRootCanvas(const World& world, F&& f) {
  for (const auto& root : world.roots()) visitRootCanvases(*root, f);
}

}  // namespace

CanvasRenderer::CanvasRenderer(World& world, render::Renderer& renderer)
    : world_(world),
      painter_(renderer.device(),
               [&renderer](const render::Texture2D& t) { return renderer.textureOf(t); }) {
  // The callbacks capture this. Their connections are declared after painter_, so they are
  // destroyed before the painter the callbacks use.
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
  drawn_.clear();
  forEachRootCanvas(world_, [&](const Canvas& canvas) {
    const RenderMode mode = canvas.renderMode();
    const bool drawn =
        (mode == RenderMode::WorldSpace && view.sees(canvas.object().layer())) ||
        (mode == RenderMode::ScreenCamera && canvas.eventCamera() == &view.camera);
    if (drawn) drawn_.push_back(&canvas);
  });
  if (drawn_.empty()) return;
  painter_.prepare(view, drawn_);
  if (!painter_.begin(view.viewProjection)) return;
  for (const Canvas* canvas : drawn_) painter_.add(*canvas);
  painter_.end();
}

}  // namespace engine::ui
