#pragma once
// Two things VRCamera::Init does reach parts of the system that are built on top of the rig: the
// gamepad mapping loads its stored bindings (ZarvexInput.LoadJoystickPrefs), and the platform
// menu is found in the loaded scenes or made from "ZarvexResources/ZarvexUI_Coned" (ZNUIBase).
// Those parts install their hook once per process at start-up; until a hook is installed that
// part of Init does nothing, so a rig runs on its own.
//
// Main thread only. Installing an empty function uninstalls the hook.

#include <functional>

#include "engine/object.h"

class VRCamera;

// The gamepad-mapping hook: loads the gamepad mappings for the rig's world.
using JoystickPrefsLoader = std::function<void(VRCamera& rig)>;
// The platform-menu hook: the object of the platform menu, found or created; it becomes
// ZarvexController::vrSetup (none when the hook gives none).
using PlatformMenuProvider = std::function<engine::Object*(VRCamera& rig)>;

void setJoystickPrefsLoader(JoystickPrefsLoader loader);
void setPlatformMenuProvider(PlatformMenuProvider provider);

// What Init calls; each does nothing while its hook is not installed.
void runJoystickPrefsLoader(VRCamera& rig);
// True when a provider is installed, with its answer in `menu`.
bool runPlatformMenuProvider(VRCamera& rig, engine::Object*& menu);
