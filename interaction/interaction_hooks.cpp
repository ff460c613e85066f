/*
 * Gives a world the two callbacks through which its rig reaches this layer: a loader for gamepad
 * mappings and a finder for the gaze module.
 */
#include "interaction/interaction_hooks.h"

#include "engine/object.h"
#include "interaction/vr_input_module.h"
#include "interaction/zarvex_input.h"
#include "vr/vr_camera.h"
#include "vr/vr_camera_hooks.h"
#include "vr/vr_setup_gui.h"

namespace {

engine::Component* gazeModuleOn(const engine::Object& eventSystemObject) {
  return eventSystemObject.getComponent<VRInputModule>();
}

}  // namespace

void installInteractionHooks(engine::World& world) {
  // The loader's bool result is dropped here.
  setJoystickPrefsLoader(world,
                         [](VRCamera& rig) { ZarvexInput::LoadJoystickPrefs(rig.world()); });
  setGazeInputModuleFinder(world, &gazeModuleOn);
}
