#pragma once
// Delivering an event: to one object (every handler of that event on it), or up the parent
// chain from an object to the first object that has a handler, which is returned.
//
//   ui::execute(target, eventData, ui::events::pointerClick);
//   Object* pressed = ui::executeHierarchy(target, eventData, ui::events::pointerDown);
//
// A handler counts when its component is enabled on an active object. Each handler runs as its
// own step: one that throws is logged and the others still run. The handlers are collected
// before the first runs, so handlers that add or remove components do not disturb delivery.
// Delivery allocates nothing unless an object has more than eight handlers of one event.
// Main thread only.

#include <array>
#include <vector>

#include "engine/component.h"
#include "engine/guarded_call.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/event_data.h"
#include "engine/ui/event_handlers.h"

namespace engine::ui {

template <class Handler, class Data>
using EventFunction = void (*)(Handler&, Data&);

namespace events {
inline void pointerEnter(PointerEnterHandler& h, PointerEventData& d) { h.onPointerEnter(d); }
inline void pointerExit(PointerExitHandler& h, PointerEventData& d) { h.onPointerExit(d); }
inline void pointerDown(PointerDownHandler& h, PointerEventData& d) { h.onPointerDown(d); }
inline void pointerUp(PointerUpHandler& h, PointerEventData& d) { h.onPointerUp(d); }
inline void pointerClick(PointerClickHandler& h, PointerEventData& d) { h.onPointerClick(d); }
inline void initializePotentialDrag(InitializePotentialDragHandler& h, PointerEventData& d) {
  h.onInitializePotentialDrag(d);
}
inline void beginDrag(BeginDragHandler& h, PointerEventData& d) { h.onBeginDrag(d); }
inline void drag(DragHandler& h, PointerEventData& d) { h.onDrag(d); }
inline void endDrag(EndDragHandler& h, PointerEventData& d) { h.onEndDrag(d); }
inline void select(SelectHandler& h, BaseEventData& d) { h.onSelect(d); }
inline void deselect(DeselectHandler& h, BaseEventData& d) { h.onDeselect(d); }
inline void updateSelected(UpdateSelectedHandler& h, BaseEventData& d) { h.onUpdateSelected(d); }
}  // namespace events

namespace detail {
const char* eventStepName();
}

// Whether `object` has a live handler of this kind.
template <class Handler>
bool canHandleEvent(const Object& object) {
  for (const auto& component : object.components())
    if (dynamic_cast<Handler*>(component.get()) && component->isActiveAndEnabled()) return true;
  return false;
}

// The first object from `start` up its parent chain that has a handler of this kind, or none.
template <class Handler>
Object* getEventHandler(Object* start) {
  for (Transform* t = start ? &start->transform() : nullptr; t; t = t->parent())
    if (canHandleEvent<Handler>(t->object())) return &t->object();
  return nullptr;
}

// Delivers to every handler on `target`; true when there was one. A none target delivers
// nothing.
template <class Handler, class Data, class EventData>
bool execute(Object* target, EventData& data, EventFunction<Handler, Data> function) {
  if (!target) return false;
  std::array<Handler*, 8> few{};
  std::size_t count = 0;
  std::vector<Handler*> many;
  for (const auto& component : target->components()) {
    auto* handler = dynamic_cast<Handler*>(component.get());
    if (!handler || !component->isActiveAndEnabled()) continue;
    if (count < few.size()) {
      few[count++] = handler;
    } else {
      many.push_back(handler);
    }
  }
  Data& typed = data;
  for (std::size_t i = 0; i < count; ++i)
    guardedCall(detail::eventStepName(), [&] { function(*few[i], typed); });
  for (Handler* handler : many) guardedCall(detail::eventStepName(), [&] { function(*handler, typed); });
  return count > 0;
}

// Delivers to the first object from `root` up the parent chain that has a handler of this
// kind and returns it; none when no object on the chain has one.
template <class Handler, class Data, class EventData>
Object* executeHierarchy(Object* root, EventData& data, EventFunction<Handler, Data> function) {
  for (Transform* t = root ? &root->transform() : nullptr; t; t = t->parent()) {
    if (execute(&t->object(), data, function)) return &t->object();
  }
  return nullptr;
}

}  // namespace engine::ui
