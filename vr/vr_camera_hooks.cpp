/*
 * Both hooks sit in one record among the world's services. Setters and runners reach it through
 * the same lookup, so a runner sees whatever was last set for the world its rig is in.
 */
#include "vr/vr_camera_hooks.h"

#include <utility>

#include "vr/vr_camera.h"

namespace {

struct VRCameraHooks {
  JoystickPrefsLoader joystickPrefsLoader;
  PlatformMenuProvider platformMenuProvider;
};

VRCameraHooks& hooksOf(engine::World& world) { return world.services().kept<VRCameraHooks>(); }

}  // namespace

void setJoystickPrefsLoader(engine::World& world, JoystickPrefsLoader loader) {
  hooksOf(world).joystickPrefsLoader = std::move(loader);
}

void setPlatformMenuProvider(engine::World& world, PlatformMenuProvider provider) {
  hooksOf(world).platformMenuProvider = std::move(provider);
}

void runJoystickPrefsLoader(VRCamera& rig) {
  if (const JoystickPrefsLoader& loader = hooksOf(rig.world()).joystickPrefsLoader) loader(rig);
}

bool runPlatformMenuProvider(VRCamera& rig, engine::Object*& menu) {
  const PlatformMenuProvider& provider = hooksOf(rig.world()).platformMenuProvider;
  // `menu` keeps the caller's value here. A provider that answers null still returns true, which
  // lets the caller tell the two cases apart.
  if (!provider) return false;
  menu = provider(rig);
  return true;
}
