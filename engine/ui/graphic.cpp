/*
 * Finds a graphic's rect transform and canvas afresh on each call, and adds a missing rect
 * transform at creation.
 */
#include "engine/ui/graphic.h"

#include "engine/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

RectTransform* Graphic::rectTransform() const { return object().getComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return canvasOf(object()); }

void Graphic::onCreate() {
  if (!object().getComponent<RectTransform>()) object().addComponent<RectTransform>();
}

}  // namespace engine::ui
