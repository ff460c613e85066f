#pragma once
// A button: a click with the left button (or a finger, or a simulated press) on it or on any
// element below it calls its click listeners, while it is active and interactable.

#include "engine/ui/listeners.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Button final : public ComponentBase<Button, Selectable>, public PointerClickHandler {
 public:
  Listeners<> onClick;

  // What a click does: the listeners, when the button is active and interactable.
  void press();

  void onPointerClick(PointerEventData& eventData) override;
  void remapReferences(const ReferenceMap& map) override;
};

}  // namespace engine::ui
