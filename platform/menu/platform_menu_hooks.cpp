#include "platform/menu/platform_menu_hooks.h"

#include "engine/world.h"
#include "interaction/scene_search.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "platform/menu/znui_base.h"
#include "vr/vr_camera.h"
#include "vr/vr_camera_hooks.h"

engine::Object* findOrCreatePlatformMenu(engine::World& world) {
  // The single instance first: it may be hidden (the ads scene hides it while its ad runs), and
  // a second menu made then would stay for the rest of the run.
  if (ZNUIBase* menu = ZNUIBase::Instance.get();
      menu && menu->inWorld() && &menu->world() == &world)
    return &menu->object();
  if (ZNUIBase* menu = firstInLoadedScenes<ZNUIBase>(world)) return &menu->object();
  return world.instantiate(kPlatformMenuResource);
}

void installPlatformMenuHooks(engine::World& world) {
  setPlatformMenuProvider(world,
                          [](VRCamera& rig) { return findOrCreatePlatformMenu(rig.world()); });
  setPlatformMenuInstanceCheck(world, [] { return ZNUIBase::Instance.get() != nullptr; });
}
