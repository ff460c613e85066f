#pragma once
// The events a UI element can handle. A component handles an event by deriving from its
// handler interface; events reach only components that are enabled on active objects.
//
//   class Lamp final : public ComponentBase<Lamp>, public ui::PointerClickHandler { ... };

namespace engine::ui {

class BaseEventData;
class PointerEventData;

class PointerEnterHandler {
 public:
  virtual ~PointerEnterHandler() = default;
  virtual void onPointerEnter(PointerEventData& eventData) = 0;
};

class PointerExitHandler {
 public:
  virtual ~PointerExitHandler() = default;
  virtual void onPointerExit(PointerEventData& eventData) = 0;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(PointerEventData& eventData) = 0;
};

class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(PointerEventData& eventData) = 0;
};

class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(PointerEventData& eventData) = 0;
};

// Sent once when a press lands on a drag handler, before any drag begins.
class InitializePotentialDragHandler {
 public:
  virtual ~InitializePotentialDragHandler() = default;
  virtual void onInitializePotentialDrag(PointerEventData& eventData) = 0;
};

class BeginDragHandler {
 public:
  virtual ~BeginDragHandler() = default;
  virtual void onBeginDrag(PointerEventData& eventData) = 0;
};

class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onDrag(PointerEventData& eventData) = 0;
};

class EndDragHandler {
 public:
  virtual ~EndDragHandler() = default;
  virtual void onEndDrag(PointerEventData& eventData) = 0;
};

class SelectHandler {
 public:
  virtual ~SelectHandler() = default;
  virtual void onSelect(BaseEventData& eventData) = 0;
};

class DeselectHandler {
 public:
  virtual ~DeselectHandler() = default;
  virtual void onDeselect(BaseEventData& eventData) = 0;
};

// Sent to the selected object once per frame by the active input module.
class UpdateSelectedHandler {
 public:
  virtual ~UpdateSelectedHandler() = default;
  virtual void onUpdateSelected(BaseEventData& eventData) = 0;
};

}  // namespace engine::ui
