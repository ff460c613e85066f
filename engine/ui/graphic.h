#pragma once
// The base of everything a canvas draws: a colour, a flag that says whether the element catches
// rays, and the rectangle of its rect transform. A graphic belongs to the nearest canvas above
// it; without one, or below a disabled canvas, it is neither drawn nor ray-cast.
//
// Drawing goes through quads: each kind of graphic describes itself as quads in its own local
// units (collectQuads), and the canvas drawer puts them into the picture. So what an element
// draws can be checked without a GPU.
//
// Needs a RectTransform on the same object; one is added when the graphic is created without
// one. Main thread only.

#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui/rect.h"

namespace engine::render {
class Texture2D;
}
namespace engine::gui {
class GlyphPage;
}

namespace engine::ui {

class Canvas;
class RectTransform;

enum class QuadFill {
  None,
  // Only the part of the quad inside the radial sweep is drawn (see UiQuad).
  Radial360,
};

// One textured or plain rectangle of a graphic.
struct UiQuad {
  // In the graphic's local units.
  Rect rect;
  // Part of the texture shown over `rect`, (u, v, width, height), v up.
  Vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
  // What is shown, valid until the graphic changes: a scene texture, a page of a font's glyph
  // atlas (white, coverage in alpha), or neither for a plain quad of `color`.
  const render::Texture2D* texture = nullptr;
  gui::GlyphPage* glyphPage = nullptr;
  // Colour times the graphic's display alpha; the group alpha is applied by the drawer.
  Color color{1.0f};
  QuadFill fill = QuadFill::None;
  // Radial360: the sweep starts at `fillOrigin` (0 bottom, 1 right, 2 top, 3 left, seen on the
  // element's face) and turns clockwise when `fillClockwise`, over fillAmount * 360 degrees.
  int fillOrigin = 0;
  bool fillClockwise = true;
  float fillAmount = 1.0f;
};

class Graphic : public Component {
 public:
  Color color{1.0f};
  // False: rays pass through this element.
  bool raycastTarget = true;

  // An extra opacity factor for controls that show or hide a part without touching its colour
  // (a toggle's check mark). 0 .. 1; the element still catches rays when it is 0.
  float displayAlpha() const { return displayAlpha_; }
  void setDisplayAlpha(float alpha) { displayAlpha_ = clamp01(alpha); }

  RectTransform* rectTransform() const;
  // The nearest canvas above (or on) this element's object, or none.
  Canvas* canvas() const;

  // Appends what this element draws. Nothing for an element with nothing to show.
  virtual void collectQuads(std::vector<UiQuad>& out) const = 0;

 protected:
  void onCreate() override;

 private:
  float displayAlpha_ = 1.0f;
};

}  // namespace engine::ui
