/*
 * Works out an element's rectangle from its anchors, pivot and size, and keeps its transform's
 * local x and y in step. Sizes are found by asking up the parent chain, while positions are
 * written from the topmost rect transform down, since each depends on the parent's rectangle. The
 * last written x and y are remembered to tell a layout write from an outside move. This state is
 * mutable, so even const queries may change it and move the transform.
 */
#include "engine/ui/rect_transform.h"

#include <typeinfo>

#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

// The last written position is copied too, so a copy still notices when its transform was moved
// from outside. The parts cache is left out because it points at the other object's components.
RectTransform::RectTransform(const RectTransform& other)
    : ComponentBase<RectTransform>(other),
      anchorMin_(other.anchorMin_),
      anchorMax_(other.anchorMax_),
      pivot_(other.pivot_),
      sizeDelta_(other.sizeDelta_),
      anchoredPosition_(other.anchoredPosition_),
      written_(other.written_),
      hasWritten_(other.hasWritten_) {}

RectTransform* RectTransform::of(const Object& object) {
  for (const auto& c : object.components())
    if (typeid(*c) == typeid(RectTransform)) return static_cast<RectTransform*>(c.get());
  return nullptr;
}

const ElementParts& RectTransform::parts() const {
  const auto& components = object().components();
  // The cache holds while the component pointers match in number, identity and order. A later call
  // may refill the returned lists.
  bool same = partsKey_.size() == components.size();
  for (std::size_t i = 0; same && i < components.size(); ++i)
    same = partsKey_[i] == components[i].get();
  if (same) return parts_;
  partsKey_.clear();
  parts_.graphics.clear();
  parts_.groups.clear();
  parts_.canvas = nullptr;
  for (const auto& c : components) {
    partsKey_.push_back(c.get());
    if (auto* graphic = dynamic_cast<Graphic*>(c.get())) parts_.graphics.push_back(graphic);
    if (auto* group = dynamic_cast<CanvasGroup*>(c.get())) parts_.groups.push_back(group);
    if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && !parts_.canvas) parts_.canvas = canvas;
  }
  return parts_;
}

Vec2 RectTransform::anchoredPosition() const {
  updateLayout();
  return anchoredPosition_;
}

void RectTransform::setAnchorMin(Vec2 v) {
  // Must come before the anchors change: it takes an outside move into the anchored position,
  // which writePosition would otherwise overwrite. The anchored position is then kept, so the
  // element itself moves with its anchors.
  updateLayout();
  anchorMin_ = v;
  writePosition(parentRect());
}

void RectTransform::setAnchorMax(Vec2 v) {
  updateLayout();
  anchorMax_ = v;
  writePosition(parentRect());
}

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
  updateLayout();
  anchorMin_ = min;
  anchorMax_ = max;
  writePosition(parentRect());
}

void RectTransform::setPivot(Vec2 v) {
  updateLayout();
  pivot_ = v;
  writePosition(parentRect());
}

// No position is written, because local x and y do not depend on the size.
void RectTransform::setSizeDelta(Vec2 v) { sizeDelta_ = v; }

void RectTransform::setAnchoredPosition(Vec2 v) {
  // Parents first, so the anchor reference is taken from an up-to-date parent.
  if (RectTransform* parent = parentRectTransform()) parent->updateLayout();
  anchoredPosition_ = v;
  writePosition(parentRect());
}

void RectTransform::setRectangle(Vec2 position, Vec2 size) {
  anchorMin_ = anchorMax_ = Vec2(0.5f);
  sizeDelta_ = size;
  setAnchoredPosition(position);
}

void RectTransform::stretchToParent() {
  updateLayout();
  anchorMin_ = Vec2(0.0f);
  anchorMax_ = Vec2(1.0f);
  sizeDelta_ = Vec2(0.0f);
  anchoredPosition_ = Vec2(0.0f);
  writePosition(parentRect());
}

void RectTransform::setSize(Vec2 size) {
  const Rect parent = parentRect();
  // Solves the size rule for sizeDelta: under a parent 200 wide with anchors 0 and 1, a size of
  // 150 gives 150 - 200 = -50.
  sizeDelta_ = size - parent.size() * (anchorMax_ - anchorMin_);
}

RectTransform* RectTransform::parentRectTransform() const {
  const Transform* parent = transform().parent();
  return parent ? of(parent->object()) : nullptr;
}

Rect RectTransform::parentRect() const {
  RectTransform* parent = parentRectTransform();
  if (!parent) return {};
  return parent->rect();
}

Rect RectTransform::rect() const {
  // A canvas that sizes its own rectangle (screen overlay, screen camera) does so first.
  if (Canvas* canvas = parts().canvas) canvas->driveRectTransform(*this);
  return rectUnder(parentRect());
}

Rect RectTransform::rectUnder(const Rect& parent) const {
  const Vec2 size = parent.size() * (anchorMax_ - anchorMin_) + sizeDelta_;
  // The pivot is the local origin: size (100, 40) with pivot (0.5, 0) puts the lower-left corner
  // at (-50, 0).
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vec2 RectTransform::anchorReference(const Rect& parent) const {
  const Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
  return parent.min() + anchor * parent.size();
}

void RectTransform::writePosition(const Rect& parent) const {
  const Vec2 xy = anchorReference(parent) + anchoredPosition_;
  const Vec3 local = transform().localPosition();
  // Skips the write when nothing changed, and keeps z as it was.
  if (local.x != xy.x || local.y != xy.y) transform().setLocalPosition({xy.x, xy.y, local.z});
  written_ = xy;
  hasWritten_ = true;
}

void RectTransform::updateLayoutSelf() const {
  if (Canvas* canvas = parts().canvas) canvas->driveRectTransform(*this);
  layoutUnder(parentRect());
}

void RectTransform::layoutUnder(const Rect& parent) const {
  const Vec3 local = transform().localPosition();
  // The comparison is exact, with no tolerance. Say the anchor reference is 0 and the anchored x
  // is 10, so 10 was written. If the parent's resize shifts the reference to 50, local x still
  // matches and becomes 60; if someone set it to 30 instead, the anchored x becomes 30.
  if (!hasWritten_ || local.x != written_.x || local.y != written_.y) {
    // Moved from outside (or never laid out): the transform's place is the new truth.
    anchoredPosition_ = Vec2(local.x, local.y) - anchorReference(parent);
  }
  writePosition(parent);
}

void RectTransform::updateLayout() const {
  // Recurses to the top before writing anything, and stops at the first parent without a rect
  // transform. Every level then walks up again for its parent's rectangle, a cost that layoutUnder
  // avoids in top-down passes.
  if (RectTransform* parent = parentRectTransform()) parent->updateLayout();
  updateLayoutSelf();
}

std::array<Vec3, 4> RectTransform::worldCorners() const {
  updateLayout();
  return worldCornersAsLaidOut();
}

std::array<Vec3, 4> RectTransform::worldCornersAsLaidOut() const {
  const Rect r = rect();
  const Mat4 m = transform().localToWorldMatrix();
  auto at = [&](float x, float y) { return Vec3(m * Vec4(x, y, 0.0f, 1.0f)); };
  return {at(r.x, r.y), at(r.x, r.y + r.height), at(r.x + r.width, r.y + r.height),
          at(r.x + r.width, r.y)};
}

}  // namespace engine::ui
