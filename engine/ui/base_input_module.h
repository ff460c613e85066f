#pragma once
// The base of input modules: what the event system calls each frame on its active module, and
// the helpers every module builds on. A module lives on the same object as its event system.
//
// Life: the event system activates a module when it becomes the active one and deactivates it
// when another takes over or the event system is disabled; updateModule runs every frame for
// every enabled module of the current event system, process for the active one only.

#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class EventSystem;

class BaseInputModule : public Component {
 public:
  BaseInputModule() = default;
  // A copy starts with empty caches and records of its own.
  BaseInputModule(const BaseInputModule& other) : Component(other) {}

  // The event system on this module's object, or none.
  EventSystem* eventSystem() const;

  // One pass over this frame's input.
  virtual void process() = 0;
  virtual bool isModuleSupported() const { return true; }
  // Whether the module wants to be the active one; by default while it is enabled on an active
  // object.
  virtual bool shouldActivateModule() const { return isActiveAndEnabled(); }
  virtual void activateModule() {}
  virtual void deactivateModule() {}
  virtual void updateModule() {}

 protected:
  // A result list kept for the module's life, for ray casts that allocate nothing per frame.
  std::vector<RaycastResult>& raycastResultCache() { return raycastResultCache_; }
  // The first result that has an object, or an empty result.
  static RaycastResult findFirstRaycast(const std::vector<RaycastResult>& results);
  // A base event record bound to this module's event system, reset (its used mark cleared).
  // One record is reused. Throws MissingReference (a failed step) when the module's object has
  // no event system.
  BaseEventData& getBaseEventData();
  // Hover: the pointer is now over `newEnterTarget` (none: over nothing). Exit events go to
  // the elements the pointer left, from the old element up to (not including) the nearest
  // object both share; enter events to the newly entered ones, from the new element up to that
  // object. `eventData.pointerEnter` and `eventData.hovered` follow. Over nothing, or when the
  // old element is gone, every hovered element gets its exit event.
  void handlePointerExitAndEnter(PointerEventData& eventData, Object* newEnterTarget);
  // The nearest object that is `a` or above it and also `b` or above it; none if they share
  // none or either is none.
  static Object* findCommonRoot(Object* a, Object* b);

 private:
  std::vector<RaycastResult> raycastResultCache_;
  std::optional<BaseEventData> baseEventData_;
};

}  // namespace engine::ui
