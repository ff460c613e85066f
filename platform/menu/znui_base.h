#pragma once
// ZNUIBase: the platform menu's root controller, on the menu object of the headset kit (made by
// the rig from "ZarvexResources/ZarvexUI_Coned" when the scene has none). It registers as the
// single Instance and keeps its object across scene loads; a later copy goes at the end of the
// frame it was made in.
//
// Closed (FreemiumRoot inactive), it draws on every GUI pass the divider line between the two
// eye images and the settings button at the bottom centre; touching the button opens the menu
// on the club panel. Opening and closing run one animation step per frame over AnimationFrames
// frames: the backdrop `mainUIgo` fades from transparent black to black at 0.75 opacity, and the
// panel `alphaPanel` fades in after the first 10 steps while shrinking from 1.3 to its size;
// closing runs the steps backwards and then deactivates the root. While the menu is open the
// event system takes touch input, while it is closed gaze input (through the rig's
// VR_canvasUIcontroller, found in the loaded scenes on first need).
//
// Main thread; the animation steps run at the end of each frame.

#include <memory>
#include <span>

#include "engine/component.h"
#include "engine/gui/rect.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"
#include "engine/routine.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/text.h"
#include "interaction/vr_canvas_ui_controller.h"
#include "platform/platform_menu_root.h"

class ZNUIBase final : public engine::ComponentBase<ZNUIBase>, public PlatformMenuRoot {
 public:
  // The backdrop's colour at the last step of opening.
  static constexpr float kBackdropOpacity = 0.75f;
  // Steps of opening before the panel starts to show.
  static constexpr int kPanelDelaySteps = 10;
  // The panel's scale at the start of its fade-in.
  static constexpr float kPanelStartScale = 1.3f;

  ZNUIBase() = default;
  // A copy has the settings; it registers and finds the controller on its own.
  ZNUIBase(const ZNUIBase& other);

  static inline engine::Ref<ZNUIBase> Instance;

  // Active exactly while the menu is open; must not be the object carrying this component.
  engine::Ref<engine::Object> FreemiumRoot;
  engine::Ref<engine::Object> SettingsPanel;
  engine::Ref<engine::Object> ZarvexClubPanel;
  int AnimationFrames = 30;
  std::shared_ptr<engine::render::Texture2D> SetupTex;
  std::shared_ptr<engine::render::Texture2D> lineTex;
  bool isOpened = false;
  engine::Ref<engine::ui::RawImage> mainUIgo;
  engine::Ref<engine::ui::CanvasGroup> alphaPanel;
  engine::Ref<VR_canvasUIcontroller> vrUIController;
  engine::Ref<engine::ui::Text> AppVersionText;

  void Init();
  // Each opens a closed menu and closes an open one.
  void UIPanelAction();
  void OnCloseUpwardButtonclick();
  void CloseUIPanel();
  void OnZarvexClubToggleClick();
  void OnSettinsToggleClick();
  // "<product name>v<version>".
  void SetAppVersionText();
  void CheckEventSystem();

  // The open/close routine: opens when FreemiumRoot is inactive at its start, else closes.
  engine::Routine AnimatePanel();
  // One animation step: k from 0 (closed) to AnimationFrames - 1 (open).
  void ApplyStep(int k);
  // The panel's fade value at step k, (k - 10) / (F - 10) with F = AnimationFrames - 1; the
  // group clamps it. With F = 10 (no step to fade over) it is 0 before step 10 and 1 from it.
  float PanelValue(int k) const;

  // Where the settings button and the divider line are drawn on a W x H screen, GUI pixels.
  static engine::gui::Rect setupButtonRect(float w, float h);
  static engine::gui::Rect dividerRect(float w, float h);

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;
  void onGui() override;
  void onDestroy() override;
};
