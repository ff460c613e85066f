/*
 * Holds an on/off state and mirrors it in the alpha of a graphic. Clicks go through the same
 * setter as code, so both notify alike.
 */
#include "engine/ui/toggle.h"

#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  // The graphic changes before the listeners run, so they see the new state shown.
  showState();
  onValueChanged.invoke(on);
}

void Toggle::setIsOnWithoutNotify(bool on) {
  isOn_ = on;
  showState();
}

void Toggle::setGraphic(Graphic* graphic) {
  // The new graphic takes on the state at once; the previous one keeps its last alpha.
  graphic_ = Ref<Graphic>(graphic);
  showState();
}

void Toggle::showState() const {
  if (Graphic* g = graphic_.get()) g->setDisplayAlpha(isOn_ ? 1.0f : 0.0f);
}

void Toggle::onEnable() { showState(); }

void Toggle::onPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  if (!isActiveAndEnabled() || !isInteractable()) return;
  setIsOn(!isOn_);
}

void Toggle::remapReferences(const ReferenceMap& map) {
  Selectable::remapReferences(map);
  map.remap(graphic_);
  onValueChanged.remapReferences(map);
}

}  // namespace engine::ui
