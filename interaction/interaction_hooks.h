#pragma once
// The interaction layer's answers to the rig below it: the gamepad-mapping hook of
// VRCamera::Init loads the mappings (ZarvexInput::LoadJoystickPrefs for the rig's world), and
// the viewer setup overlay (VRSetupGUI) finds the gaze input module (VRInputModule) it switches.
// Installed in each world that has a rig (registerInteractionResources installs them in the
// world it registers in); installing again changes nothing. Main thread.

#include "engine/world.h"

void installInteractionHooks(engine::World& world);
