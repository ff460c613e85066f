#pragma once
// LightSinus: pulses the lamp on its own object. Every frame its intensity becomes
// 1.5 sin(10 T) + 2, T the game clock in seconds: between 0.5 and 3.5, about 1.59 pulses a
// second.

#include "engine/component.h"

class LightSinus final : public engine::ComponentBase<LightSinus> {
 protected:
  void onUpdate() override;
};
