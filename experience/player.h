#pragma once
// Player: a flag that scene events (animation events, UI bindings) set through StarterTo.
// Nothing in the system reads it.

#include "engine/component.h"

class Player final : public engine::ComponentBase<Player> {
 public:
  bool isStart = false;

  void StarterTo(bool starter) { isStart = starter; }
};
