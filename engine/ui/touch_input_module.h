#pragma once
// The touch input module: every finger on the screen as a pointer of its own (id = finger id).
// A finger enters the element it lands on, presses it, moves and drags like the mouse, and
// leaves everything when lifted; its record is dropped then. Each pass starts with the
// update-selected event to the selected object.

#include "engine/ui/pointer_input_module.h"

namespace engine::ui {

class TouchInputModule final : public ComponentBase<TouchInputModule, PointerInputModule> {
 public:
  void process() override;
};

}  // namespace engine::ui
