#pragma once
// A slider: a value between minValue and maxValue shown by a fill and a handle.
//
// The fill's rect transform spans its parent from the minimum edge to the value's fraction
// along the slider's direction; the handle's is anchored at that fraction. The handle is
// `handleRect`, or, when that is not set, the first element below the slider named "Handle".
// A press on the slider (or on its fill or background) moves the value to the pressed point,
// and dragging moves it along: the point is measured in the handle's parent rectangle (else the
// fill's parent, else the slider's own), through the press's camera.
//
// Setting the value clamps it to the range (and rounds it with wholeNumbers); when it changes
// the listeners are called with the new value. A non-finite value is refused with an error.

#include "engine/ref.h"
#include "engine/ui/listeners.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class RectTransform;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public ComponentBase<Slider, Selectable>,
                     public InitializePotentialDragHandler,
                     public DragHandler {
 public:
  Listeners<float> onValueChanged;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  // The range is kept even when min > max; the value is re-clamped (and the listeners called
  // when it changes).
  void setRange(float minValue, float maxValue);
  void setWholeNumbers(bool whole);

  float value() const { return value_; }
  void setValue(float value);
  void setValueWithoutNotify(float value);
  // 0 .. 1 across the range.
  float normalizedValue() const;
  void setNormalizedValue(float t);

  // The handle in use: handleRect, else the element named "Handle" below the slider.
  RectTransform* handle() const;

  void onPointerDown(PointerEventData& eventData) override;
  void onInitializePotentialDrag(PointerEventData& eventData) override;
  void onDrag(PointerEventData& eventData) override;
  void remapReferences(const ReferenceMap& map) override;

 protected:
  void onEnable() override;

 private:
  void set(float value, bool notify);
  float clampValue(float value) const;
  void updateVisuals() const;
  void moveTo(const PointerEventData& eventData);
  bool mayDrag(const PointerEventData& eventData) const;
  int axis() const;
  bool reversed() const;

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  bool wholeNumbers_ = false;
  float value_ = 0.0f;
};

}  // namespace engine::ui
