/*
 * Schedules the destruction once, so later changes to timeToDestroy have no effect.
 */
#include "experience/auto_destroy_script.h"

#include "engine/world.h"

void AutoDestroyScript::onStart() { world().destroy(object(), timeToDestroy); }
