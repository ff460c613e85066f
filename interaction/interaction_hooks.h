#pragma once
// The interaction layer's answers to the rig below it: the gamepad-mapping hook of
// VRCamera::Init loads the mappings (ZarvexInput::LoadJoystickPrefs for the rig's world), and
// the viewer setup overlay (VRSetupGUI) finds the gaze input module (VRInputModule) it switches.
// Installed once per process at start-up; installing again changes nothing.
// registerInteractionResources installs them too. Main thread.

void installInteractionHooks();
