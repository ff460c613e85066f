#pragma once
// The standard input module: the mouse's left button and pointer (which, on a phone, the
// primary touch drives), as one pointer with id -1. Each pass: update-selected to the selected
// object, then the pointer's ray cast, press and release, hover and drag.

#include "engine/ui/pointer_input_module.h"

namespace engine::ui {

class StandardInputModule final : public ComponentBase<StandardInputModule, PointerInputModule> {
 public:
  void process() override;
};

}  // namespace engine::ui
