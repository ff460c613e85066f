/*
 * Asks the device to quit on each frame Escape is held.
 */
#include "experience/ad_quit.h"

#include "engine/input.h"
#include "engine/world.h"

void AD_Quit::onUpdate() {
  if (world().input().keyHeld(engine::Key::Escape)) world().device().quit();
}
