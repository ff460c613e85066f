/*
 * Converts between a value in a range, a fraction from 0 to 1, and a pointer position. Pointer
 * input runs from moveTo() through the fraction to set(), where changes made from code arrive too;
 * set() clamps, stores, redraws and then notifies. Direction matters only at the two ends, when
 * anchors are written and when a pointer is read, and there a reversed slider uses 1 - t.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/event_data.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine::ui {

void Slider::setRange(float minValue, float maxValue) {
  if (!std::isfinite(minValue) || !std::isfinite(maxValue)) {
    log::error("Slider \"" + object().name() + "\": the range must be finite; it stays");
    return;
  }
  minValue_ = minValue;
  maxValue_ = maxValue;
  set(value_, true);
  // Needed even when set() finds the value unchanged, because the fraction may have moved: 5 is
  // 0.5 of 0 .. 10 but 0.25 of 0 .. 20.
  updateVisuals();
}

// Turning this on rounds the current value at once, 2.6 becoming 3, and notifies; turning it off
// does not bring the fraction back.
void Slider::setWholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  set(value_, true);
  updateVisuals();
}

float Slider::clampValue(float value) const {
  // The range may be stored with min above max, but std::clamp needs its bounds in order.
  const float lo = std::min(minValue_, maxValue_);
  const float hi = std::max(minValue_, maxValue_);
  float v = std::clamp(value, lo, hi);
  if (wholeNumbers_) v = std::round(v);
  return v;
}

void Slider::setValue(float value) { set(value, true); }

void Slider::setValueWithoutNotify(float value) { set(value, false); }

void Slider::set(float value, bool notify) {
  if (!std::isfinite(value)) {
    log::error("Slider \"" + object().name() + "\": value " + std::to_string(value) +
               " is not a number; it stays " + std::to_string(value_));
    return;
  }
  const float v = clampValue(value);
  if (v == value_) return;
  value_ = v;
  // The visuals come before the listeners, so a listener finds the fill and handle already at the
  // new value.
  updateVisuals();
  if (notify) onValueChanged.invoke(v);
}

float Slider::normalizedValue() const {
  // Equal bounds would divide zero by zero.
  if (minValue_ == maxValue_) return 0.0f;
  // A reversed range works as well: 7.5 in 10 .. 0 gives -2.5 / -10 = 0.25.
  return clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::setNormalizedValue(float t) { setValue(lerp(minValue_, maxValue_, t)); }

RectTransform* Slider::handle() const {
  if (RectTransform* h = handleRect.get()) return h;
  RectTransform* found = nullptr;
  // The walk goes on while nothing is found, so a "Handle" without a RectTransform is passed over.
  object().visit(Inactive::Include, [&](const Object& o) {
    if (&o != &object() && o.name() == "Handle") found = o.getComponent<RectTransform>();
    return found == nullptr;
  });
  return found;
}

// The result indexes a Vec2: 0 for x, 1 for y.
int Slider::axis() const {
  return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0
                                                                                                 : 1;
}

bool Slider::reversed() const {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

void Slider::updateVisuals() const {
  const float t = normalizedValue();
  const int a = axis();
  if (RectTransform* fill = fillRect.get()) {
    Vec2 min(0.0f);
    Vec2 max(1.0f);
    if (reversed()) {
      // At t = 0.25 a reversed fill spans 0.75 .. 1, a plain one 0 .. 0.25.
      min[a] = 1.0f - t;
    } else {
      max[a] = t;
    }
    fill->setAnchors(min, max);
  }
  if (RectTransform* h = handle()) {
    Vec2 min(0.0f);
    Vec2 max(1.0f);
    // Both anchors meet at one fraction along the axis; across it they stay stretched from 0 to 1.
    min[a] = max[a] = reversed() ? 1.0f - t : t;
    h->setAnchors(min, max);
  }
}

void Slider::onEnable() { updateVisuals(); }

bool Slider::mayDrag(const PointerEventData& eventData) const {
  return isActiveAndEnabled() && isInteractable() && eventData.button == PointerButton::Left;
}

void Slider::moveTo(const PointerEventData& eventData) {
  // The area the handle or the fill moves in is what a pointer position is measured against.
  RectTransform* area = nullptr;
  if (RectTransform* h = handle()) area = h->parentRectTransform();
  if (!area && fillRect) area = fillRect->parentRectTransform();
  if (!area) area = object().getComponent<RectTransform>();
  if (!area) return;
  const Rect r = area->rect();
  const int a = axis();
  if (r.size()[a] <= 0.0f) return;
  const auto local =
      screenPointToLocalPointInRectangle(*area, eventData.position, eventData.pressEventCamera());
  if (!local) return;
  // With the area starting at -100 and 200 wide, a local 50 gives 150 / 200 = 0.75. Points beyond
  // an end are pinned to it.
  const float t = clamp01(((*local)[a] - r.position()[a]) / r.size()[a]);
  setNormalizedValue(reversed() ? 1.0f - t : t);
}

void Slider::onPointerDown(PointerEventData& eventData) {
  // Checked before the base class is called, so a refused press sets neither the selection nor the
  // press flag.
  if (!mayDrag(eventData)) return;
  Selectable::onPointerDown(eventData);
  moveTo(eventData);
}

void Slider::onInitializePotentialDrag(PointerEventData& eventData) {
  eventData.useDragThreshold = false;
}

void Slider::onDrag(PointerEventData& eventData) {
  // Checked again on each drag event, since the slider may have been disabled after the press.
  if (!mayDrag(eventData)) return;
  moveTo(eventData);
}

void Slider::remapReferences(const ReferenceMap& map) {
  Selectable::remapReferences(map);
  map.remap(fillRect);
  map.remap(handleRect);
  onValueChanged.remapReferences(map);
}

}  // namespace engine::ui
