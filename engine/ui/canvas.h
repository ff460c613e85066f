#pragma once
// A canvas: the root of a tree of UI elements that are drawn and ray-cast together.
//
// Render modes:
// - ScreenOverlay: drawn over everything, after all cameras and before the GUI pass, in screen
//   pixels. The canvas sizes its own rect transform to the screen divided by `scaleFactor`,
//   puts it at the screen's centre (world units are screen pixels, y up from the bottom) and
//   scales it by `scaleFactor`.
// - ScreenCamera: placed `planeDistance` in front of its world camera, facing it, sized to the
//   camera's pixel rectangle, drawn by that camera. Without a world camera it behaves as
//   ScreenOverlay.
// - WorldSpace: a plane in the 3D scene where its transform puts it, sized by its own rect
//   transform (canvas units), drawn by every camera whose culling mask includes the canvas
//   object's layer, over that camera's scene.
//
// The event camera (`worldCamera`) is the camera whose view the canvas is ray-cast through:
// the gaze goes through the screen centre of this camera. A world-space or screen-camera canvas
// without one (none set, or destroyed) uses the main camera in its place; with no main camera
// either it catches no rays and ScreenCamera draws as an overlay.
//
// A canvas below another canvas is nested: it has no render mode of its own (the root canvas's
// applies). A disabled canvas, root or nested, hides its elements from drawing and ray casts. Elements are drawn in hierarchy order,
// parents before children, siblings in child order: later ones cover earlier ones.
//
// Needs a RectTransform on the same object; one is added when the canvas is created without
// one. Main thread only.

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/rect.h"

namespace engine::render {
class Camera;
}

namespace engine::ui {

class RectTransform;

enum class RenderMode { ScreenOverlay, ScreenCamera, WorldSpace };

class Canvas final : public ComponentBase<Canvas> {
 public:
  RenderMode renderMode() const { return renderMode_; }
  void setRenderMode(RenderMode mode) { renderMode_ = mode; }
  // The event camera; also the camera that draws a ScreenCamera canvas.
  render::Camera* worldCamera() const { return worldCamera_.get(); }
  void setWorldCamera(render::Camera* camera);
  // ScreenCamera: distance in front of the camera, world units. Default 100.
  float planeDistance() const { return planeDistance_; }
  void setPlaneDistance(float distance) { planeDistance_ = distance; }
  // ScreenOverlay: canvas units per screen pixel are 1 / scaleFactor. Must be positive; other
  // values are refused with an error and change nothing.
  float scaleFactor() const { return scaleFactor_; }
  void setScaleFactor(float factor);

  // The root canvas of this canvas's tree: the topmost canvas at or above this one.
  Canvas& rootCanvas();
  bool isRootCanvas() const;
  // The mode in force: the root canvas's.
  RenderMode effectiveRenderMode() const;
  // The camera rays are cast through: the world camera, else the main camera, for world-space
  // and screen-camera canvases; none for overlays. Of the root canvas.
  render::Camera* eventCamera() const;

  // The canvas's rectangle in pixels, origin at the lower-left corner of the screen:
  // ScreenOverlay: the whole screen. ScreenCamera: the camera's pixel rectangle (the screen when
  // the canvas has no camera). WorldSpace: (0, 0, width, height) of the canvas's own rectangle in
  // canvas units, which is what a pixel is on a world-space canvas.
  Rect pixelRect() const;

  // The canvas's rect transform; none only on a template built without one.
  RectTransform* rectTransform() const;

  // For RectTransform: a root overlay or screen-camera canvas places and sizes its own rect
  // transform; other canvases leave it alone.
  void driveRectTransform(const RectTransform& rect) const;

  void remapReferences(const ReferenceMap& map) override;

 protected:
  void onCreate() override;

 private:
  RenderMode renderMode_ = RenderMode::ScreenOverlay;
  Ref<render::Camera> worldCamera_;
  float planeDistance_ = 100.0f;
  float scaleFactor_ = 1.0f;
};

// The nearest canvas at or above `object` (enabled or not), or none.
Canvas* canvasOf(const Object& object);

}  // namespace engine::ui
