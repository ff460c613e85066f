/*
 * Elects one event system per world by comparing order numbers, and lets only that one drive an
 * input module each frame. The election is a fresh walk over the active objects on every query, so
 * no cached winner can go stale. Selection and module changes both store the new state and notify
 * the parties through guarded calls. Ray-casting gathers hits raycaster by raycaster, stamps sort
 * keys on them and sorts once at the end.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <limits>
#include <typeinfo>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "engine/ui/base_input_module.h"
#include "engine/ui/base_raycaster.h"
#include "engine/ui/execute_events.h"

namespace engine::ui {
namespace {

// Orders handed out on enable (growing) and by makeCurrent (shrinking); only their order counts.
std::int64_t lastEnableOrder = 0;
std::int64_t firstCurrentOrder = 0;

// Keys run from coarse to fine. The raycaster order comes before depth because depths count
// elements within one canvas and mean nothing between two.
bool sortsBefore(const RaycastResult& a, const RaycastResult& b) {
  if (a.sortLayer != b.sortLayer) return a.sortLayer < b.sortLayer;
  if (a.sortDistance != b.sortDistance) return a.sortDistance < b.sortDistance;
  if (a.raycasterOrder != b.raycasterOrder) return a.raycasterOrder < b.raycasterOrder;
  if (a.depth != b.depth) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}

}  // namespace

// A copy takes only the threshold: selection, module and order start fresh, so it does not share
// the source's place in the election.
EventSystem::EventSystem(const EventSystem& other)
    : ComponentBase<EventSystem>(other), pixelDragThreshold(other.pixelDragThreshold) {}

EventSystem* EventSystem::current(const World& world) {
  EventSystem* best = nullptr;
  world.visitObjects(Inactive::Exclude, [&](const Object& o) {
    for (const auto& c : o.components()) {
      if (typeid(*c) != typeid(EventSystem)) continue;
      auto* system = static_cast<EventSystem*>(c.get());
      if (system->isActiveAndEnabled() && (!best || system->order_ < best->order_)) best = system;
    }
    return true;
  });
  return best;
}

// Enable orders start at 1 and these at -1, so the latest call wins: after calls on A, then B,
// they hold -1 and -2 and B is current. Enabling again hands out a positive order and loses that
// place.
void EventSystem::makeCurrent() { order_ = --firstCurrentOrder; }

bool EventSystem::isCurrent() const { return inWorld() && current(world()) == this; }

void EventSystem::onEnable() { order_ = ++lastEnableOrder; }

void EventSystem::onDisable() { changeModule(nullptr); }

void EventSystem::setSelectedObject(Object* selected) {
  if (!ownEventData_) ownEventData_.emplace(*this);
  ownEventData_->reset();
  setSelectedObject(selected, *ownEventData_);
}

void EventSystem::setSelectedObject(Object* selected, BaseEventData& eventData) {
  // Tested before the same-object check, so even choosing the current object again from a handler
  // is refused.
  if (alreadySelecting_) {
    log::error("EventSystem: an object was selected while another selection was in progress; "
               "the selection stays");
    return;
  }
  if (selected == selected_.get()) return;
  alreadySelecting_ = true;
  execute(selected_.get(), eventData, events::deselect);
  // Stored between the two events: deselect handlers still read the old selection, select handlers
  // the new one.
  selected_ = Ref<Object>(selected);
  execute(selected, eventData, events::select);
  alreadySelecting_ = false;
}

void EventSystem::raycastAll(const PointerEventData& eventData,
                             std::vector<RaycastResult>& results) {
  results.clear();
  if (!inWorld()) return;
  int order = 0;
  world().visitObjects(Inactive::Exclude, [&](const Object& o) {
    for (const auto& c : o.components()) {
      BaseRaycaster* raycaster = BaseRaycaster::enabledRaycaster(world(), c.get());
      if (!raycaster || !raycaster->isActiveAndEnabled()) continue;
      const std::size_t first = results.size();
      raycaster->raycast(eventData, results);
      float nearest = std::numeric_limits<float>::infinity();
      for (std::size_t i = first; i < results.size(); ++i)
        nearest = std::min(nearest, results[i].distance);
      // Sharing the nearest distance keeps a canvas's hits together: with hits at 2 and 5 on one
      // and 3 on another, both of the first sort at 2, ahead of the 3.
      for (std::size_t i = first; i < results.size(); ++i) {
        RaycastResult& r = results[i];
        r.raycasterOrder = order;
        // On the screen itself a later canvas is drawn over an earlier one.
        r.sortDistance = r.sortLayer == 0 ? -static_cast<float>(order) : nearest;
        // Provisional place, the last tie-break, since std::sort does not keep equal elements in
        // order.
        r.index = static_cast<int>(i);
      }
      ++order;
    }
    return true;
  });
  std::sort(results.begin(), results.end(), sortsBefore);
  for (std::size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
}

void EventSystem::changeModule(BaseInputModule* module) {
  BaseInputModule* old = currentModule_.get();
  if (old == module) return;
  currentModule_ = Ref<BaseInputModule>(module);
  if (old) guardedCall("deactivating an input module", [&] { old->deactivateModule(); });
  if (module) guardedCall("activating an input module", [&] { module->activateModule(); });
}

void EventSystem::onUpdate() {
  if (!isCurrent()) return;
  BaseInputModule* chosen = nullptr;
  for (const auto& c : object().components()) {
    auto* module = dynamic_cast<BaseInputModule*>(c.get());
    if (!module || !module->isActiveAndEnabled()) continue;
    module->updateModule();
    if (!chosen && module->isModuleSupported() && module->shouldActivateModule()) chosen = module;
  }
  changeModule(chosen);
  // Read again instead of using the chosen pointer, because callbacks during the switch can
  // disable this system and so clear the module.
  if (BaseInputModule* module = currentModule_.get()) module->process();
}

}  // namespace engine::ui
