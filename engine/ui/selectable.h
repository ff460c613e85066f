#pragma once
// The base of the controls (button, toggle, slider, input field): an interactable flag, the
// graphic that shows the control, selection on press, and the hover and press state.
//
// A control is interactable while its flag is set and every group above it allows interaction;
// a control that is not ignores clicks and drags (its events still arrive, and are dropped).

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/event_handlers.h"

namespace engine::ui {

class Graphic;

class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public SelectHandler,
                   public DeselectHandler {
 public:
  Selectable() = default;
  // A copy has the settings; hover, press and selection are the original's own.
  Selectable(const Selectable& other)
      : Component(other), interactable(other.interactable), targetGraphic(other.targetGraphic) {}

  bool interactable = true;
  // The graphic that shows the control (a button's face); optional.
  Ref<Graphic> targetGraphic;

  bool isInteractable() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return selected_; }

  // Makes this control the selected object of the current event system.
  void select();

  void onPointerDown(PointerEventData& eventData) override;
  void onPointerUp(PointerEventData& eventData) override;
  void onPointerEnter(PointerEventData& eventData) override;
  void onPointerExit(PointerEventData& eventData) override;
  void onSelect(BaseEventData& eventData) override;
  void onDeselect(BaseEventData& eventData) override;

  void remapReferences(const ReferenceMap& map) override;

 protected:
  void onDisable() override;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool selected_ = false;
};

}  // namespace engine::ui
