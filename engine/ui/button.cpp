/*
 * Turns a left click into a call of the button's listeners; press checks the active and
 * interactable state itself, so direct callers are gated too.
 */
#include "engine/ui/button.h"

#include "engine/ui/event_data.h"

namespace engine::ui {

void Button::press() {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  onClick.invoke();
}

void Button::onPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  press();
}

void Button::remapReferences(const ReferenceMap& map) {
  Selectable::remapReferences(map);
  onClick.remapReferences(map);
}

}  // namespace engine::ui
