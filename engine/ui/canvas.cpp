/*
 * Works out which canvas governs a tree and fits a root canvas to its screen or camera. Questions
 * of render mode and event camera go up to the root canvas first, so a nested canvas's own values
 * for them have no effect. driveRectTransform builds on those answers to size and place a root
 * overlay or screen-camera canvas. Nothing found on the walk up is cached, so a reparented canvas
 * gives the right answers on the next call.
 */
#include "engine/ui/canvas.h"

#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// Compares before writing, so a canvas that is already in place leaves its transform untouched.
void setIfDifferent(Transform& t, Vec3 position, Quat rotation, Vec3 scale) {
  if (t.position() != position) t.setPosition(position);
  if (t.rotation() != rotation) t.setRotation(rotation);
  if (t.localScale() != scale) t.setLocalScale(scale);
}

}  // namespace

Canvas* canvasOf(const Object& object) { return object.getComponentInParent<Canvas>(); }

void Canvas::onCreate() {
  if (!object().getComponent<RectTransform>()) object().addComponent<RectTransform>();
}

void Canvas::setWorldCamera(render::Camera* camera) { worldCamera_ = Ref<render::Camera>(camera); }

void Canvas::setScaleFactor(float factor) {
  // The negated comparison also refuses NaN, for which every ordered comparison is false; isfinite
  // refuses infinity.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    log::error("Canvas \"" + object().name() + "\": scale factor " + std::to_string(factor) +
               " is not positive; it stays " + std::to_string(scaleFactor_));
    return;
  }
  scaleFactor_ = factor;
}

Canvas& Canvas::rootCanvas() {
  Canvas* root = this;
  // Does not stop at the first canvas found: with canvases A above B above C, a call on C passes B
  // and ends with A.
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (Canvas* c = t->object().getComponent<Canvas>()) root = c;
  return *root;
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->object().getComponent<Canvas>()) return false;
  return true;
}

RenderMode Canvas::effectiveRenderMode() const {
  return const_cast<Canvas*>(this)->rootCanvas().renderMode_;
}

render::Camera* Canvas::eventCamera() const {
  const Canvas& root = const_cast<Canvas*>(this)->rootCanvas();
  if (root.renderMode_ == RenderMode::ScreenOverlay) return nullptr;
  if (render::Camera* camera = root.worldCamera_.get()) return camera;
  // A canvas outside a world has no world to ask for a main camera, so it gets none.
  return root.inWorld() ? render::Camera::main(root.world()) : nullptr;
}

RectTransform* Canvas::rectTransform() const { return object().getComponent<RectTransform>(); }

Rect Canvas::pixelRect() const {
  const Canvas& root = const_cast<Canvas*>(this)->rootCanvas();
  const auto screen = [&]() -> Rect {
    if (!root.inWorld()) return {};
    const Device& device = root.world().device();
    return {0.0f, 0.0f, static_cast<float>(device.screenWidth()),
            static_cast<float>(device.screenHeight())};
  };
  switch (root.renderMode_) {
    case RenderMode::ScreenOverlay:
      return screen();
    case RenderMode::ScreenCamera:
      if (render::Camera* camera = root.eventCamera()) {
        const render::PixelRect p = camera->pixelRect();
        return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.width),
                static_cast<float>(p.height)};
      }
      return screen();
    case RenderMode::WorldSpace:
      break;
  }
  // World space measures this canvas's own rectangle, not the root's, unlike the screen modes
  // above.
  const RectTransform* rt = rectTransform();
  if (!rt) return {};
  const Rect r = rt->rect();
  return {0.0f, 0.0f, r.width, r.height};
}

void Canvas::driveRectTransform(const RectTransform& rect) const {
  if (!inWorld() || !isRootCanvas() || renderMode_ == RenderMode::WorldSpace) return;
  auto& rt = const_cast<RectTransform&>(rect);
  render::Camera* camera = renderMode_ == RenderMode::ScreenCamera ? eventCamera() : nullptr;
  const Rect area = pixelRect();
  // On a 1920 x 1080 screen with scaleFactor 2 the size becomes 960 x 540 units; the scale of 2
  // set below brings it back to 1920 x 1080 pixels.
  rt.sizeDelta_ = area.size() / scaleFactor_;
  // The position set below is the centre of the area, so the pivot must be central for the
  // rectangle to cover it.
  rt.pivot_ = Vec2(0.5f);
  if (!camera) {
    // World units are screen pixels, so overlay elements are placed and hit in pixels.
    setIfDifferent(transform(), Vec3(area.center(), 0.0f), identityRotation(),
                   Vec3(scaleFactor_));
    return;
  }
  const Transform& eye = camera->transform();
  // The canvas fills the camera's view at planeDistance: its height is the view's height there.
  const float viewHeight =
      2.0f * planeDistance_ * std::tan(camera->fieldOfView * 0.5f * kDegToRad);
  // World units per pixel: a 60 degree view at distance 100 is about 115.5 units high, so 1080
  // pixels give about 0.107. An area without height gives scale 0 instead of a division by zero.
  const float scale = area.height > 0.0f ? viewHeight / area.height : 0.0f;
  setIfDifferent(transform(), eye.position() + eye.forward() * planeDistance_, eye.rotation(),
                 Vec3(scale * scaleFactor_));
}

void Canvas::remapReferences(const ReferenceMap& map) { map.remap(worldCamera_); }

}  // namespace engine::ui
