/*
 * Prepares a scene for gaze input and switches between gaze and pointer control. Init first
 * secures an event system carrying a gaze module, then hands the rig's menu camera to the
 * world-space canvases. SetEventSystemState acts on the event system remembered by
 * CheckEventSystem, so it does nothing until that has found or made one.
 */
#include "interaction/vr_canvas_ui_controller.h"

#include <string_view>
#include <utility>

#include "engine/object.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/standard_input_module.h"
#include "interaction/input_modes.h"
#include "interaction/scene_search.h"
#include "interaction/vr_input_module.h"
#include "vr/zarvex_controller.h"

namespace {

constexpr std::string_view kMenuCameraPath = "VRCamera/VR_UI_dummyCamera";

struct InstanceCheckSlot {
  PlatformMenuInstanceCheck check;
};

PlatformMenuInstanceCheck& instanceCheck(engine::World& world) {
  return world.services().kept<InstanceCheckSlot>().check;
}

}  // namespace

void setPlatformMenuInstanceCheck(engine::World& world, PlatformMenuInstanceCheck check) {
  instanceCheck(world) = std::move(check);
}

bool platformMenuInstanceExists(engine::World& world) {
  // An installed check decides alone, even when it answers false; vrSetup is consulted only while
  // the slot is empty.
  if (const PlatformMenuInstanceCheck& check = instanceCheck(world)) return check();
  return ZarvexController::vrSetup.get() != nullptr;
}

void VR_canvasUIcontroller::Init() {
  CheckEventSystem();
  UpdatesSceneCanvases();
}

void VR_canvasUIcontroller::CheckEventSystem() {
  engine::World& w = world();
  engine::ui::EventSystem* system = firstInLoadedScenes<engine::ui::EventSystem>(w);
  if (!system) {
    if (engine::Object* copy = w.instantiate(kEventSystemResource))
      system = copy->getComponentInChildren<engine::ui::EventSystem>(engine::Inactive::Include);
  }
  sceneEventSystem = system;
  if (!system) return;
  engine::Object& host = system->object();
  VRInputModule* module = host.getComponent<VRInputModule>();
  if (!module) module = &host.addComponent<VRInputModule>();
  SetVRInputModuleGraphics(*module);
}

// The module's Init returns at its flag once it has run, so the second call changes nothing. The
// pictures are read when a ring or pointer is made; a ring image or pointer already in a canvas
// keeps its own.
void VR_canvasUIcontroller::SetVRInputModuleGraphics(VRInputModule& vrim) {
  vrim.timeToLookPress = lookToPressTime;
  vrim.Init();
  vrim.circleProgressBarSprite = defaultProgressBarTex;
  vrim.Init();
  vrim.vrPointerTexture = defaultPointerTex;
}

// Canvases that appear later are not reached until this runs again.
void VR_canvasUIcontroller::UpdatesSceneCanvases() {
  const engine::Transform* menuCamera = transform().findPath(kMenuCameraPath);
  UI_dummyCamera = menuCamera ? menuCamera->object().getComponent<engine::render::Camera>() : nullptr;
  for (engine::ui::Canvas* canvas : world().findAll<engine::ui::Canvas>())
    if (canvas->renderMode() == engine::ui::RenderMode::WorldSpace)
      canvas->setWorldCamera(UI_dummyCamera.get());
}

void VR_canvasUIcontroller::SetEventSystemState(bool isUIOpened) {
  if (!platformMenuInstanceExists(world())) return;
  engine::ui::EventSystem* system = sceneEventSystem.get();
  if (!system) return;
  engine::Object& host = system->object();
  // The standard module is switched first because the gaze module turns itself off whenever it
  // finds the standard one enabled, and does not turn itself back on.
  if (auto* standard = host.getComponent<engine::ui::StandardInputModule>())
    standard->setEnabled(isUIOpened);
  if (auto* gaze = host.getComponent<VRInputModule>()) gaze->setEnabled(!isUIOpened);
}
