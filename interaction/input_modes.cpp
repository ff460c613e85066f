/*
 * Switches the input modules of one object from a single flag, the gaze module getting the
 * opposite of the other two, so one call sets both sides of the mode and repeating it leaves the
 * same state.
 */
#include "interaction/input_modes.h"

#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/vr_input_module.h"

namespace {

void setModes(engine::Object& o, bool touch) {
  if (auto* standard = o.getComponent<engine::ui::StandardInputModule>()) standard->setEnabled(touch);
  if (auto* fingers = o.getComponent<engine::ui::TouchInputModule>()) fingers->setEnabled(touch);
  if (auto* gaze = o.getComponent<VRInputModule>()) gaze->setEnabled(!touch);
}

}  // namespace

void switchToGazeInput(engine::Object& eventSystemObject) { setModes(eventSystemObject, false); }

void switchToTouchInput(engine::Object& eventSystemObject) { setModes(eventSystemObject, true); }
