/*
 * Turns an image into at most one quad. A strip fill cuts the rectangle and the texture region
 * down together, while a radial fill leaves both whole and passes the sweep on to the drawer. The
 * setter keeps the fill amount finite and within 0 .. 1, which the cutting relies on.
 */
#include "engine/ui/image.h"

#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// The remainder keeps the sign of a negative origin, hence the added count: with 4, -1 becomes 3
// and 5 becomes 1.
int wrapOrigin(int origin, int count) { return ((origin % count) + count) % count; }

}  // namespace

void Image::setFillAmount(float amount) {
  if (!std::isfinite(amount)) {
    log::error("Image \"" + object().name() + "\": fill amount " + std::to_string(amount) +
               " is not a number; it stays " + std::to_string(fillAmount_));
    return;
  }
  fillAmount_ = clamp01(amount);
}

void Image::collectQuads(std::vector<UiQuad>& out) const {
  const RectTransform* rt = rectTransform();
  if (!rt) return;
  UiQuad quad;
  quad.rect = rt->rect();
  quad.color = color;
  quad.color.a *= displayAlpha();
  if (sprite) {
    quad.texture = sprite->texture.get();
    quad.uvRect = sprite->uvRect;
  }
  if (type == ImageType::Filled) {
    if (fillAmount_ <= 0.0f) return;
    switch (fillMethod) {
      case FillMethod::Horizontal: {
        // A width of 200 at 0.25 keeps 50; from the right edge x also moves by 150. The texture
        // region shrinks by the same share, so the picture is cropped, not squeezed.
        const float kept = quad.rect.width * fillAmount_;
        const float keptUv = quad.uvRect.z * fillAmount_;
        if (wrapOrigin(fillOrigin, 2) == 1) {
          quad.rect.x += quad.rect.width - kept;
          quad.uvRect.x += quad.uvRect.z - keptUv;
        }
        quad.rect.width = kept;
        quad.uvRect.z = keptUv;
        break;
      }
      case FillMethod::Vertical: {
        const float kept = quad.rect.height * fillAmount_;
        const float keptUv = quad.uvRect.w * fillAmount_;
        if (wrapOrigin(fillOrigin, 2) == 1) {
          quad.rect.y += quad.rect.height - kept;
          quad.uvRect.y += quad.uvRect.w - keptUv;
        }
        quad.rect.height = kept;
        quad.uvRect.w = keptUv;
        break;
      }
      case FillMethod::Radial360:
        // A full circle stays a plain quad.
        if (fillAmount_ < 1.0f) {
          quad.fill = QuadFill::Radial360;
          quad.fillOrigin = wrapOrigin(fillOrigin, 4);
          quad.fillClockwise = fillClockwise;
          quad.fillAmount = fillAmount_;
        }
        break;
    }
  }
  out.push_back(quad);
}

}  // namespace engine::ui
