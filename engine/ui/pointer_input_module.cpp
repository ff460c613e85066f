/*
 * Keeps one record per pointer and turns its position and press state into enter, exit, press,
 * click and drag events. getPointerData finds or makes the record, updatePointer moves it and
 * stores what lies under it, and the process methods read that stored hit, so updatePointer has to
 * run before them in a frame. A press fills in the record's pressed, clicked and dragged objects;
 * processDrag and the release part of processPress then act on these rather than searching for
 * them again.
 */
#include "engine/ui/pointer_input_module.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/execute_events.h"

namespace engine::ui {
namespace {

// Two presses on the same object within this many seconds of real time count as a double click.
constexpr double kMultiClickSeconds = 0.3;

bool beyondDragThreshold(Vec2 pressed, Vec2 now, int threshold, bool useThreshold) {
  if (!useThreshold) return true;
  const Vec2 d = now - pressed;
  // Compares squares, which saves a square root. With a threshold of 10, a move of (6, 8) gives
  // 100 and starts the drag; (6, 7) gives 85 and does not.
  return d.x * d.x + d.y * d.y >= static_cast<float>(threshold * threshold);
}

}  // namespace

const PointerEventData* PointerInputModule::pointerData(int pointerId) const {
  for (const auto& p : pointers_)
    if (p->pointerId == pointerId) return p.get();
  return nullptr;
}

PointerEventData& PointerInputModule::getPointerData(int pointerId, bool& created) {
  EventSystem* system = eventSystem();
  if (!system) throwMissingReference(typeid(EventSystem));
  for (auto& p : pointers_) {
    if (p->pointerId == pointerId && p->eventSystem() == system) {
      created = false;
      return *p;
    }
  }
  // A record left with this id is bound to a different event system. It goes first, so an id never
  // has two records.
  std::erase_if(pointers_, [&](const auto& p) { return p->pointerId == pointerId; });
  auto data = std::make_unique<PointerEventData>(*system);
  data->pointerId = pointerId;
  pointers_.push_back(std::move(data));
  created = true;
  return *pointers_.back();
}

void PointerInputModule::removePointerData(int pointerId) {
  std::erase_if(pointers_, [&](const auto& p) { return p->pointerId == pointerId; });
}

void PointerInputModule::updatePointer(PointerEventData& data, Vec2 position, bool created) {
  data.reset();
  // Taken before the position is overwritten, or it would always be zero. A new record has no
  // earlier position, so measuring from it would report a false jump.
  data.delta = created ? Vec2(0.0f) : position - data.position;
  data.position = position;
  data.button = PointerButton::Left;
  std::vector<RaycastResult>& cache = raycastResultCache();
  if (EventSystem* system = eventSystem()) system->raycastAll(data, cache);
  data.pointerCurrentRaycast = findFirstRaycast(cache);
  // The hit list is shared, so it is emptied once the first hit has been copied out.
  cache.clear();
}

void PointerInputModule::deselectIfSelectionChanged(Object* currentOver, BaseEventData& eventData) {
  EventSystem* system = eventSystem();
  if (!system) return;
  Object* selectable = getEventHandler<SelectHandler>(currentOver);
  // Over an element with no select handler up its chain, selectable is null, so a press there
  // clears an existing selection.
  if (selectable != system->currentSelectedObject()) system->setSelectedObject(nullptr, eventData);
}

void PointerInputModule::processPress(PointerEventData& data, bool pressed, bool released,
                                      bool touch) {
  Object* currentOver = data.pointerCurrentRaycast.object.get();
  if (pressed) {
    data.eligibleForClick = true;
    data.delta = Vec2(0.0f);
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    deselectIfSelectionChanged(currentOver, data);
    if (touch && data.pointerEnter.get() != currentOver) handlePointerExitAndEnter(data, currentOver);

    Object* newPressed = executeHierarchy(currentOver, data, events::pointerDown);
    Object* newClick = getEventHandler<PointerClickHandler>(currentOver);
    // Without a pointer-down handler the click handler stands in, so click counting and pointer-up
    // still have an object to work on.
    if (!newPressed) newPressed = newClick;
    const double now = world().time().realtimeSinceStartup();
    if (newPressed && newPressed == data.lastPress.get()) {
      // Each gap is measured from the previous press, so a chain can go past two: presses at 1.0,
      // 1.2 and 1.4 seconds count 1, 2, 3, while a next one at 1.8 starts again at 1.
      data.clickCount = now - data.clickTime < kMultiClickSeconds ? data.clickCount + 1 : 1;
    } else {
      data.clickCount = 1;
    }
    data.pointerPress = Ref<Object>(newPressed);
    data.rawPointerPress = Ref<Object>(currentOver);
    data.pointerClick = Ref<Object>(newClick);
    data.lastPress = Ref<Object>(newPressed);
    data.clickTime = now;
    data.pointerDrag = Ref<Object>(getEventHandler<DragHandler>(currentOver));
    if (data.pointerDrag) execute(data.pointerDrag.get(), data, events::initializePotentialDrag);
  }
  if (released) {
    execute(data.pointerPress.get(), data, events::pointerUp);
    Object* clickHandler = getEventHandler<PointerClickHandler>(currentOver);
    // Both ends must resolve to the same click handler, so moving between two children of one
    // button still clicks. Dragging clears eligibility only when the drag object differs from the
    // pressed one; an object that is both can still be clicked after a drag.
    if (data.eligibleForClick && data.pointerClick && data.pointerClick.get() == clickHandler)
      execute(clickHandler, data, events::pointerClick);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    data.pointerClick = nullptr;
    // End-drag goes only to an object that was sent begin-drag. The dragging flag is cleared
    // afterwards, so handlers of pointer-up, click and end-drag can still see it set.
    if (data.pointerDrag && data.dragging) execute(data.pointerDrag.get(), data, events::endDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
    if (touch) {
      handlePointerExitAndEnter(data, nullptr);
    } else if (currentOver != data.pointerEnter.get()) {
      // What the press kept from being entered gets its enter event now.
      handlePointerExitAndEnter(data, nullptr);
      handlePointerExitAndEnter(data, currentOver);
    }
  }
}

void PointerInputModule::processMove(PointerEventData& data) {
  handlePointerExitAndEnter(data, data.pointerCurrentRaycast.object.get());
}

void PointerInputModule::processDrag(PointerEventData& data) {
  if (!data.isPointerMoving() || !data.pointerDrag) return;
  EventSystem* system = eventSystem();
  const int threshold = system ? system->pixelDragThreshold : 10;
  if (!data.dragging &&
      beyondDragThreshold(data.pressPosition, data.position, threshold, data.useDragThreshold)) {
    execute(data.pointerDrag.get(), data, events::beginDrag);
    data.dragging = true;
  }
  if (!data.dragging) return;
  // When a parent takes over the drag, as a scrolling area does from a button inside it, the
  // pressed object gets its pointer-up now. Forgetting it here keeps the later release from
  // sending it another pointer-up or a click.
  if (data.pointerPress.get() != data.pointerDrag.get()) {
    execute(data.pointerPress.get(), data, events::pointerUp);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
  }
  execute(data.pointerDrag.get(), data, events::drag);
}

bool PointerInputModule::sendUpdateEventToSelectedObject() {
  EventSystem* system = eventSystem();
  if (!system || !system->currentSelectedObject()) return false;
  BaseEventData& data = getBaseEventData();
  execute(system->currentSelectedObject(), data, events::updateSelected);
  return data.used();
}

void PointerInputModule::clearSelection() {
  BaseEventData* base = eventSystem() ? &getBaseEventData() : nullptr;
  // Exit events need the records, so they are sent before the records are destroyed. A pointer
  // seen again later gets a new record and starts with zero delta.
  for (auto& p : pointers_) handlePointerExitAndEnter(*p, nullptr);
  pointers_.clear();
  if (base) base->eventSystem()->setSelectedObject(nullptr, *base);
}

void PointerInputModule::deactivateModule() { clearSelection(); }

}  // namespace engine::ui
