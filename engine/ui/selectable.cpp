/*
 * Tracks hover, press and selection from the events a control receives, and asks the event system
 * to select the control on a left press. The selected flag follows only the select and deselect
 * events, so asking for selection does not set it directly.
 */
#include "engine/ui/selectable.h"

#include "engine/object.h"
#include "engine/world.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_data.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

bool Selectable::isInteractable() const { return interactable && groupsAllowInteraction(object()); }

void Selectable::select() {
  if (!inWorld()) return;
  EventSystem* system = EventSystem::current(world());
  // A request made while the system is already selecting is dropped, not queued.
  if (!system || system->alreadySelecting()) return;
  system->setSelectedObject(&object());
}

void Selectable::onPointerDown(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  if (isInteractable()) {
    if (EventSystem* system = eventData.eventSystem()) system->setSelectedObject(&object(), eventData);
  }
  // Recorded even when the control is not interactable; only the selection above depends on that.
  pointerDown_ = true;
}

void Selectable::onPointerUp(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  pointerDown_ = false;
}

void Selectable::onPointerEnter(PointerEventData&) { pointerInside_ = true; }

void Selectable::onPointerExit(PointerEventData&) { pointerInside_ = false; }

void Selectable::onSelect(BaseEventData&) { selected_ = true; }

void Selectable::onDeselect(BaseEventData&) { selected_ = false; }

// Clears hover and press so that they do not outlast the disable; the selection is left to
// onDeselect().
void Selectable::onDisable() {
  pointerInside_ = false;
  pointerDown_ = false;
}

void Selectable::remapReferences(const ReferenceMap& map) { map.remap(targetGraphic); }

}  // namespace engine::ui
