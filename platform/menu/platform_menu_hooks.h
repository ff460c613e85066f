#pragma once
// The platform menu's answers to the layers below it, installed in each world that shows the menu
// (installing again changes nothing): the platform-menu hook of VRCamera::Init gets the menu
// object, the single ZNUIBase's when there is one, else the first ZNUIBase's in the loaded
// scenes, else a new copy of "ZarvexResources/ZarvexUI_Coned"; and the rig's
// VR_canvasUIcontroller asks whether the menu's single instance exists. The content layer
// installs them in the world it registers the menu's resource in. Main thread.

#include <string_view>

#include "engine/object.h"

class VRCamera;

inline constexpr std::string_view kPlatformMenuResource = "ZarvexResources/ZarvexUI_Coned";

void installPlatformMenuHooks(engine::World& world);

// What that hook does, for callers that want it without a rig: the menu object found or made in
// `world`, or none when the resource is missing (logged by the resources).
engine::Object* findOrCreatePlatformMenu(engine::World& world);
