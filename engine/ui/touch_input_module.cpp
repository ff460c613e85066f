/*
 * Runs each touch through position, press, move and drag on a pointer record of its own, which
 * lasts from the finger's first pass until its release.
 */
#include "engine/ui/touch_input_module.h"

#include "engine/world.h"

namespace engine::ui {

void TouchInputModule::process() {
  sendUpdateEventToSelectedObject();
  for (const Touch& touch : world().input().touches()) {
    bool created = false;
    PointerEventData& finger = getPointerData(touch.fingerId, created);
    const bool pressed = touch.phase == TouchPhase::Began;
    const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled;
    updatePointer(finger, touch.position, created || pressed);
    processPress(finger, pressed, released, true);
    if (released) {
      // Comes after processPress(), which still needs the record for the release; finger must not
      // be used from here on.
      removePointerData(touch.fingerId);
    } else {
      processMove(finger);
      processDrag(finger);
    }
  }
}

}  // namespace engine::ui
