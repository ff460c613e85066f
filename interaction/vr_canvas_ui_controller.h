#pragma once
// VR_canvasUIcontroller: on the rig's root. When first active (and on Init) it makes sure the
// scene has an event system with the gaze input module, configured with the dwell time and the
// ring and pointer pictures (CheckEventSystem), and makes the rig's menu camera
// ("VRCamera/VR_UI_dummyCamera") the event camera of every active world-space canvas
// (UpdatesSceneCanvases). The platform menu calls SetEventSystemState(true) when its panel
// opens and SetEventSystemState(false) when it closes.
//
// Without an event system in the scene one is copied from "ZarvexResources/EventSystem"; when
// that resource is missing there is none and nothing is configured. Main thread.

#include <functional>
#include <optional>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/camera.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/event_system.h"
#include "engine/ui/sprite.h"

class VRInputModule;

class VR_canvasUIcontroller final : public engine::ComponentBase<VR_canvasUIcontroller> {
 public:
  engine::Ref<engine::render::Camera> UI_dummyCamera;
  // Seconds, handed to the gaze module as its timeToLookPress.
  float lookToPressTime = 2.0f;
  std::optional<engine::ui::Sprite> defaultProgressBarTex;
  std::shared_ptr<engine::render::Texture2D> defaultPointerTex;
  engine::Ref<engine::ui::EventSystem> sceneEventSystem;

  void Init();
  void CheckEventSystem();
  void UpdatesSceneCanvases();
  // Pointer mode (standard module on, gaze module off) while the platform menu is open; gaze
  // mode otherwise. Only while the platform menu's single instance exists.
  void SetEventSystemState(bool isUIOpened);
  void SetVRInputModuleGraphics(VRInputModule& vrim);

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(UI_dummyCamera); }

 protected:
  void onStart() override { Init(); }
};

// Whether the platform menu's single instance (ZNUIBase) exists. The platform menu is built
// above this layer and installs the check in each world it registers its resource in; until a
// world has one, the menu object the rig found or created (ZarvexController::vrSetup) answers
// for it. An empty function restores that.
using PlatformMenuInstanceCheck = std::function<bool()>;
void setPlatformMenuInstanceCheck(engine::World& world, PlatformMenuInstanceCheck check);
bool platformMenuInstanceExists(engine::World& world);
