#pragma once
// The placement of a UI element inside its parent's rectangle: anchors, pivot, size and the
// offset of the pivot from the anchors, all in the parent's local units (canvas units).
//
// The rectangle. With the parent's rectangle P (none at the top of a canvas, or under an object
// without a rect transform: then P is empty at the origin and anchors do not matter):
//   anchor area  = from P.min + anchorMin * P.size to P.min + anchorMax * P.size
//   size         = anchor area size + sizeDelta
//   rect()       = (-pivot * size, size), in the element's own local units, pivot at the origin
//   local x, y   = P.min + lerp(anchorMin, anchorMax, pivot) * P.size + anchoredPosition
// The element's transform keeps the pose: its local x and y are written from the values above
// whenever the layout is read (rect queries, ray casts, drawing), so an element follows its
// parent when that is resized. Whoever moves the transform directly (a world position set on
// the object, a re-parenting that keeps the world pose) wins: the next layout read takes the new
// local x and y as the new anchored position. Local z, rotation and scale are never touched.
//
// Main thread only. Values are not checked: a negative size gives an empty rectangle that no
// ray hits and nothing draws.

#include <array>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui/rect.h"

namespace engine::ui {

class Canvas;
class CanvasGroup;
class Graphic;

// The UI components on one element's object, in component order.
struct ElementParts {
  std::vector<Graphic*> graphics;
  std::vector<CanvasGroup*> groups;
  Canvas* canvas = nullptr;
};

class RectTransform final : public ComponentBase<RectTransform> {
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  Vec2 anchoredPosition() const;
  void setAnchorMin(Vec2 v);
  void setAnchorMax(Vec2 v);
  void setAnchors(Vec2 min, Vec2 max);
  void setPivot(Vec2 v);
  void setSizeDelta(Vec2 v);
  void setAnchoredPosition(Vec2 v);
  // Anchors at the parent's centre, the given size, the pivot at `position`: the usual way to
  // place a fixed-size element.
  void setRectangle(Vec2 position, Vec2 size);
  // Anchors spanning the whole parent, no size change: the element fills its parent.
  void stretchToParent();
  // Sets sizeDelta so that the size becomes `size` along the axis with the current anchors.
  void setSize(Vec2 size);

  // The rectangle in local units, pivot at the origin.
  Rect rect() const;
  // The rectangle of the parent's rect transform, or the empty rectangle at the origin.
  Rect parentRect() const;
  // The four corners in world space, in the order lower-left, upper-left, upper-right,
  // lower-right (as seen from behind the element, looking along its forward axis).
  std::array<Vec3, 4> worldCorners() const;
  // Brings the local x and y of this element and of every rect transform above it up to date
  // with the layout rules (top down). Queries do this themselves; it is public for the UI's
  // own passes that walk a canvas from the top and keep it updated as they go.
  void updateLayout() const;
  // Brings only this element up to date, trusting that its parents are.
  void updateLayoutSelf() const;
  // For passes that walk a canvas from the top and carry each parent's rectangle down: the
  // same as updateLayoutSelf and rect with the parent's rectangle given (a root canvas must have
  // placed itself already).
  void layoutUnder(const Rect& parent) const;
  Rect rectUnder(const Rect& parent) const;
  // The corners without updating the layout first (after updateLayout or a top-down pass).
  std::array<Vec3, 4> worldCornersAsLaidOut() const;

  // The rect transform on `object`'s parent, or none.
  RectTransform* parentRectTransform() const;

  // The graphics, groups and canvas on this element's object. Looked up again only when the
  // object's components changed, so passes over many elements need no type tests per frame.
  const ElementParts& parts() const;
  // The rect transform among `object`'s components, or none; by exact type, which is cheap.
  static RectTransform* of(const Object& object);

  RectTransform() = default;
  // A copy looks its parts up anew.
  RectTransform(const RectTransform& other);

 private:
  friend class Canvas;

  Vec2 anchorReference(const Rect& parent) const;
  void writePosition(const Rect& parent) const;

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100.0f, 100.0f};
  // The truth for the local x and y; see the header comment for who wins.
  mutable Vec2 anchoredPosition_{0.0f, 0.0f};
  // What the layout last wrote into the transform; anything else there was set from outside.
  mutable Vec2 written_{0.0f, 0.0f};
  mutable bool hasWritten_ = false;
  mutable std::vector<const Component*> partsKey_;
  mutable ElementParts parts_;
};

}  // namespace engine::ui
