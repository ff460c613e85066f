#pragma once
// Two things VRCamera::Init does reach parts of the system that are built on top of the rig: the
// gamepad mapping loads its stored bindings (ZarvexInput.LoadJoystickPrefs), and the platform
// menu is found in the loaded scenes or made from "ZarvexResources/ZarvexUI_Coned" (ZNUIBase).
// Those parts install their hook in each world they register their resources in; until a hook
// is installed in a rig's world that part of Init does nothing, so a rig runs on its own. A hook
// installed in one world is never run for a rig of another.
//
// Main thread only. Installing an empty function uninstalls the hook.

#include <functional>

#include "engine/object.h"
#include "engine/world.h"

class VRCamera;

// The gamepad-mapping hook: loads the gamepad mappings for the rig's world.
using JoystickPrefsLoader = std::function<void(VRCamera& rig)>;
// The platform-menu hook: the object of the platform menu, found or created; it becomes
// ZarvexController::vrSetup (none when the hook gives none).
using PlatformMenuProvider = std::function<engine::Object*(VRCamera& rig)>;

void setJoystickPrefsLoader(engine::World& world, JoystickPrefsLoader loader);
void setPlatformMenuProvider(engine::World& world, PlatformMenuProvider provider);

// What Init calls, with the hooks of the rig's world; each does nothing while its hook is not
// installed there.
void runJoystickPrefsLoader(VRCamera& rig);
// True when a provider is installed, with its answer in `menu`.
bool runPlatformMenuProvider(VRCamera& rig, engine::Object*& menu);
