#pragma once
// The raycaster of one canvas (put it on the canvas's object): finds the graphics of that canvas
// under a screen point.
//
// World-space and screen-camera canvases are cast through their event camera: the camera's ray
// through the point meets each graphic's plane, and the graphic is hit when that point lies in
// its rectangle. Points outside the camera's pixel rectangle hit nothing; elements whose plane
// lies behind the camera are ignored, and so are elements seen from behind (turned away from
// the camera) while ignoreReversedGraphics is set. A canvas without an event camera (none set
// and no main camera) catches nothing. Overlay canvases are hit in screen pixels.
//
// Only graphics that catch rays count (active, enabled, ray-cast target, not below a group
// that lets rays through); graphics of nested canvases are left to those canvases' own
// raycasters. Nothing is allocated beyond the results appended.

#include <vector>

#include "engine/ui/base_raycaster.h"

namespace engine::ui {

class Canvas;

class GraphicRaycaster final : public ComponentBase<GraphicRaycaster, BaseRaycaster> {
 public:
  bool ignoreReversedGraphics = true;

  void raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  render::Camera* eventCamera() const override;
  // The canvas on this raycaster's object, or none.
  Canvas* canvas() const;
};

}  // namespace engine::ui
