/*
 * Adds one tinted quad covering the element's rectangle, its alpha scaled by displayAlpha, or
 * nothing without a rect transform.
 */
#include "engine/ui/raw_image.h"

#include "engine/ui/rect_transform.h"

namespace engine::ui {

void RawImage::collectQuads(std::vector<UiQuad>& out) const {
  const RectTransform* rt = rectTransform();
  if (!rt) return;
  UiQuad quad;
  quad.rect = rt->rect();
  quad.uvRect = uvRect;
  quad.color = color;
  quad.color.a *= displayAlpha();
  quad.texture = texture.get();
  out.push_back(quad);
}

}  // namespace engine::ui
