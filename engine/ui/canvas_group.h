#pragma once
// A group: opacity, interactability and ray-cast blocking for an element and everything below
// it. Nested groups combine: opacities multiply, and an element is interactable (or catches
// rays) only while every group above it allows it, up to and including the first group that
// ignores its parent groups. Disabled group components, and groups on inactive objects, count
// as absent.
//
// Alpha is clamped to 0 .. 1 when drawn, so a fade may compute values outside that range.

#include "engine/component.h"

namespace engine::ui {

class CanvasGroup final : public ComponentBase<CanvasGroup> {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  // False: the elements below are transparent to ray casts (what lies behind them is hit).
  bool blocksRaycasts = true;
  // True: groups above this one have no say over the elements below it.
  bool ignoreParentGroups = false;
};

// The combined opacity of the groups at and above `object`, 0 .. 1.
float groupAlpha(const Object& object);
// Whether every group at and above `object` allows interaction.
bool groupsAllowInteraction(const Object& object);
// Whether every group at and above `object` lets its elements catch rays.
bool groupsBlockRaycasts(const Object& object);

}  // namespace engine::ui
