/*
 * Keeps two process-wide hooks, each in a function-local static built on first use, so a setter
 * works even during another source file's static initialisation.
 */
#include "vr/vr_camera_hooks.h"

#include <utility>

namespace {

JoystickPrefsLoader& joystickPrefsLoader() {
  static JoystickPrefsLoader loader;
  return loader;
}

PlatformMenuProvider& platformMenuProvider() {
  static PlatformMenuProvider provider;
  return provider;
}

}  // namespace

void setJoystickPrefsLoader(JoystickPrefsLoader loader) {
  joystickPrefsLoader() = std::move(loader);
}

void setPlatformMenuProvider(PlatformMenuProvider provider) {
  platformMenuProvider() = std::move(provider);
}

void runJoystickPrefsLoader(VRCamera& rig) {
  if (joystickPrefsLoader()) joystickPrefsLoader()(rig);
}

// On false, menu keeps the caller's value; on true it may still be null.
bool runPlatformMenuProvider(VRCamera& rig, engine::Object*& menu) {
  if (!platformMenuProvider()) return false;
  menu = platformMenuProvider()(rig);
  return true;
}
