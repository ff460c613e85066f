/*
 * Answers an event record's questions about the current module and selection by asking its event
 * system at call time, giving none once that system is gone.
 */
#include "engine/ui/event_data.h"

#include "engine/object.h"
#include "engine/ui/event_system.h"

namespace engine::ui {

BaseEventData::BaseEventData(EventSystem& eventSystem) : eventSystem_(&eventSystem) {}

BaseInputModule* BaseEventData::currentInputModule() const {
  EventSystem* system = eventSystem_.get();
  return system ? system->currentInputModule() : nullptr;
}

Object* BaseEventData::selectedObject() const {
  EventSystem* system = eventSystem_.get();
  return system ? system->currentSelectedObject() : nullptr;
}

}  // namespace engine::ui
