#pragma once
// The shared work of the modules that follow real pointers (the mouse, fingers): a record per
// pointer kept from frame to frame, and the standard press, release, hover and drag handling.
//
// Press: the selection is cleared unless the pressed element (or its nearest parent that takes
// selection) is the selected object; pointer-down goes up the parent chain from the element
// under the pointer; the object that took it, else the nearest click handler, is the pressed
// object. Release: pointer-up to the pressed object; pointer-click to it when the pointer is
// still over the same click handler and the press did not turn into a drag. A press that moves
// more than the event system's drag threshold starts a drag on the nearest drag handler.
//
// Deactivating the module sends exit events for every pointer and clears the selection.

#include <memory>
#include <vector>

#include "engine/ui/base_input_module.h"

namespace engine::ui {

class PointerInputModule : public BaseInputModule {
 public:
  PointerInputModule() = default;
  PointerInputModule(const PointerInputModule& other) : BaseInputModule(other) {}

  void deactivateModule() override;

  // The record of a pointer that this module follows, or none.
  const PointerEventData* pointerData(int pointerId) const;

  // Mouse pointer id.
  static constexpr int kMouseLeftId = -1;

 protected:
  // The record for `pointerId`, made (bound to the event system) when there is none yet;
  // `created` tells which.
  PointerEventData& getPointerData(int pointerId, bool& created);
  void removePointerData(int pointerId);
  // Moves the record to `position` (delta from the last one, zero when just made), casts the
  // ray and stores the first result as the current ray-cast result.
  void updatePointer(PointerEventData& data, Vec2 position, bool created);

  // `pressed` / `released`: the pointer went down / up in this frame. `touch`: the pointer is
  // a finger, so it enters the element it lands on and leaves everything when lifted.
  void processPress(PointerEventData& data, bool pressed, bool released, bool touch);
  void processMove(PointerEventData& data);
  void processDrag(PointerEventData& data);
  void deselectIfSelectionChanged(Object* currentOver, BaseEventData& eventData);
  // Delivers update-selected to the selected object; whether a handler marked the record used.
  bool sendUpdateEventToSelectedObject();
  void clearSelection();

 private:
  std::vector<std::unique_ptr<PointerEventData>> pointers_;
};

}  // namespace engine::ui
