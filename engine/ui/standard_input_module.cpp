/*
 * Drives a single pointer from the left mouse button. The position is updated first because press,
 * move and drag then work on the same record.
 */
#include "engine/ui/standard_input_module.h"

#include "engine/world.h"

namespace engine::ui {

void StandardInputModule::process() {
  sendUpdateEventToSelectedObject();
  const Input& input = world().input();
  bool created = false;
  PointerEventData& mouse = getPointerData(kMouseLeftId, created);
  updatePointer(mouse, input.mousePosition(), created);
  processPress(mouse, input.mouseButtonDown(0), input.mouseButtonUp(0), false);
  processMove(mouse);
  processDrag(mouse);
}

}  // namespace engine::ui
