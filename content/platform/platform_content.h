#pragma once
// The resources of the platform kinds the scenes use, registered in a world before its first
// scene is built: the platform menu "ZarvexResources/ZarvexUI_Coned" (with its hooks) and the
// ads' pictures. Registering again replaces them. Main thread.

#include "engine/world.h"

namespace content {

void registerPlatformContent(engine::World& world);

}  // namespace content
