#pragma once
// An image: a sprite drawn over the element's rectangle, tinted by its colour, whole or filled
// to a fraction. Without a sprite the rectangle is drawn in the plain colour.
//
// Filled images show `fillAmount` (0 .. 1) of the picture:
// - Horizontal: a strip from the left edge (origin 0) or the right edge (origin 1);
// - Vertical: a strip from the bottom edge (origin 0) or the top edge (origin 1);
// - Radial360: a sector around the centre that starts at the origin (0 bottom, 1 right, 2 top,
//   3 left) and turns clockwise or counter-clockwise as seen on the element's face. A fill of
//   0.25 from the top, clockwise, covers the upper-right quarter.
// A fill amount outside 0 .. 1 is clamped; a non-finite one is refused with an error and the
// amount stays. An origin outside the method's range is taken modulo that range.

#include <optional>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/sprite.h"

namespace engine::ui {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image final : public ComponentBase<Image, Graphic> {
 public:
  std::optional<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;

  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);

  void collectQuads(std::vector<UiQuad>& out) const override;

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace engine::ui
