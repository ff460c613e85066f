/*
 * Picks raycast hits, hands out a reusable event object, and turns a change of the object under
 * the pointer into exit and enter events. These events go up the parent chain, not only to the hit
 * object. The event data carries the state between calls: hovered holds the entered objects,
 * innermost first, and pointerEnter the innermost one.
 */
#include "engine/ui/base_input_module.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/transform.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"

namespace engine::ui {

EventSystem* BaseInputModule::eventSystem() const { return object().getComponent<EventSystem>(); }

RaycastResult BaseInputModule::findFirstRaycast(const std::vector<RaycastResult>& results) {
  for (const RaycastResult& r : results)
    if (r.object) return r;
  return {};
}

BaseEventData& BaseInputModule::getBaseEventData() {
  EventSystem* system = eventSystem();
  if (!system) throwMissingReference(typeid(EventSystem));
  // Rebuilt only when the event system changed; otherwise each call resets and returns the same
  // object, so a caller must not keep the result across calls.
  if (!baseEventData_ || baseEventData_->eventSystem() != system) baseEventData_.emplace(*system);
  baseEventData_->reset();
  return *baseEventData_;
}

Object* BaseInputModule::findCommonRoot(Object* a, Object* b) {
  if (!a || !b) return nullptr;
  for (Transform* ta = &a->transform(); ta; ta = ta->parent())
    for (Transform* tb = &b->transform(); tb; tb = tb->parent())
      if (ta == tb) return &ta->object();
  return nullptr;
}

void BaseInputModule::handlePointerExitAndEnter(PointerEventData& eventData,
                                                Object* newEnterTarget) {
  Object* entered = eventData.pointerEnter.get();
  if (!newEnterTarget || !entered) {
    // Everything hovered is left, in the order it was entered.
    for (std::size_t i = 0; i < eventData.hovered.size(); ++i)
      execute(eventData.hovered[i].get(), eventData, events::pointerExit);
    eventData.hovered.clear();
    if (!newEnterTarget) {
      eventData.pointerEnter = nullptr;
      return;
    }
    entered = nullptr;
  }
  if (entered == newEnterTarget) return;

  // Moving from Panel/A to Panel/B gives Panel as the common root: A gets the exit, B the enter,
  // and Panel neither. With no common root, both loops run to the top of their trees.
  Object* common = findCommonRoot(entered, newEnterTarget);
  if (entered) {
    for (Transform* t = &entered->transform(); t && &t->object() != common; t = t->parent()) {
      Object* left = &t->object();
      execute(left, eventData, events::pointerExit);
      std::erase_if(eventData.hovered, [&](const Ref<Object>& h) { return h.get() == left; });
    }
  }
  eventData.pointerEnter = Ref<Object>(newEnterTarget);
  for (Transform* t = &newEnterTarget->transform(); t && &t->object() != common; t = t->parent()) {
    execute(&t->object(), eventData, events::pointerEnter);
    eventData.hovered.push_back(Ref<Object>(&t->object()));
  }
}

}  // namespace engine::ui
