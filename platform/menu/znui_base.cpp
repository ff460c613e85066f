/*
 * Runs the platform menu from its creation to its open and close animations. The active state of
 * FreemiumRoot is the shared switch: AnimatePanel reads it to choose a direction, and onGui reads
 * it to decide whether to draw the divider and the button. AnimatePanel feeds step numbers to
 * ApplyStep, which sets backdrop and panel from that number alone, so closing is opening played
 * backwards.
 */
#include "platform/menu/znui_base.h"

#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/renderer.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "interaction/scene_search.h"
#include "platform/menu/znui_user_panel.h"
#include "platform/zarvex_api_debug.h"

namespace {

const engine::render::Texture* guiTexture(engine::World& world,
                                          const std::shared_ptr<engine::render::Texture2D>& t) {
  if (!t) return nullptr;
  auto* renderer = world.services().get<engine::render::Renderer>();
  return renderer ? renderer->textureOf(*t) : nullptr;
}

}  // namespace

// isOpened and vrUIController keep their defaults, so the copy looks up its own controller in
// CheckEventSystem.
ZNUIBase::ZNUIBase(const ZNUIBase& other)
    : ComponentBase(other),
      PlatformMenuRoot(other),
      FreemiumRoot(other.FreemiumRoot),
      SettingsPanel(other.SettingsPanel),
      ZarvexClubPanel(other.ZarvexClubPanel),
      AnimationFrames(other.AnimationFrames),
      SetupTex(other.SetupTex),
      lineTex(other.lineTex),
      mainUIgo(other.mainUIgo),
      alphaPanel(other.alphaPanel),
      AppVersionText(other.AppVersionText) {}

void ZNUIBase::remapReferences(const engine::ReferenceMap& map) {
  map.remap(FreemiumRoot);
  map.remap(SettingsPanel);
  map.remap(ZarvexClubPanel);
  map.remap(mainUIgo);
  map.remap(alphaPanel);
  map.remap(vrUIController);
  map.remap(AppVersionText);
}

void ZNUIBase::onCreate() {
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    // The later copy still runs the rest of its creation and goes at the end of this frame.
    world().destroy(*this);
  }
  world().keepAcrossScenes(object());
  Init();
}

void ZNUIBase::onDestroy() {
  // A later copy that is removed must not clear the entry of the menu that stays.
  if (Instance.get() == this) Instance = nullptr;
}

void ZNUIBase::Init() {
  world().keepAcrossScenes(object());
  CheckEventSystem();
  SetAppVersionText();
}

void ZNUIBase::SetAppVersionText() {
  if (engine::ui::Text* text = AppVersionText.get()) {
    const engine::Device& device = world().device();
    text->setText(device.productName() + "v" + device.version());
  }
}

void ZNUIBase::CheckEventSystem() {
  // AnimatePanel calls this before every run, so a controller loaded after the menu's creation is
  // still found.
  if (vrUIController) return;
  if (VR_canvasUIcontroller* controller = firstInLoadedScenes<VR_canvasUIcontroller>(world())) {
    vrUIController = controller;
    controller->Init();
  }
}

void ZNUIBase::UIPanelAction() { startRoutine(AnimatePanel()); }
void ZNUIBase::OnCloseUpwardButtonclick() { startRoutine(AnimatePanel()); }
void ZNUIBase::CloseUIPanel() { startRoutine(AnimatePanel()); }

void ZNUIBase::OnZarvexClubToggleClick() {
  if (engine::Object* club = ZarvexClubPanel.get()) club->setActive(true);
  if (engine::Object* settings = SettingsPanel.get()) settings->setActive(false);
}

void ZNUIBase::OnSettinsToggleClick() {
  if (engine::Object* settings = SettingsPanel.get()) settings->setActive(true);
  if (engine::Object* club = ZarvexClubPanel.get()) club->setActive(false);
}

float ZNUIBase::PanelValue(int k) const {
  const int f = AnimationFrames - 1;
  // With 11 frames f is 10 and the division below would be by zero, so the panel switches on at
  // step 10 instead of fading.
  if (f == kPanelDelaySteps) return k >= kPanelDelaySteps ? 1.0f : 0.0f;
  // With 30 frames f is 29: step 0 gives -10/19, step 10 gives 0 and step 29 gives 1.
  return static_cast<float>(k - kPanelDelaySteps) / static_cast<float>(f - kPanelDelaySteps);
}

void ZNUIBase::ApplyStep(int k) {
  const int f = AnimationFrames - 1;
  // A single frame makes f zero; t is then 1, which puts the backdrop straight at its open state.
  // With 30 frames, step 14 gives t = 0.48 and an opacity of about 0.36.
  const float t = f > 0 ? static_cast<float>(k) / static_cast<float>(f) : 1.0f;
  if (engine::ui::RawImage* backdrop = mainUIgo.get()) {
    backdrop->color = engine::lerp(engine::Vec4(0.0f, 0.0f, 0.0f, 0.0f),
                                   engine::Vec4(0.0f, 0.0f, 0.0f, kBackdropOpacity), t);
  }
  if (engine::ui::CanvasGroup* panel = alphaPanel.get()) {
    const float value = PanelValue(k);
    panel->alpha = value;
    // The value is negative during the delay steps; unclamped, step 0 of 30 would scale the panel
    // to about 1.46 instead of 1.3. At step 20 the value is 0.53 and the scale about 1.14.
    const float scale = engine::lerp(kPanelStartScale, 1.0f, engine::clamp01(value));
    panel->transform().setLocalScale(engine::Vec3(scale));
  }
}

engine::Routine ZNUIBase::AnimatePanel() {
  CheckEventSystem();
  ZarvexAPIDebug::LogMessage(*this, "_UIPanelAction");
  engine::Object* root = FreemiumRoot.get();
  if (!root) {
    engine::log::error("ZNUIBase: no FreemiumRoot to open or close");
    co_return;
  }
  if (!root->activeSelf()) {
    // No wait lies between this and step 0, so the panel is already set to its closed look when
    // the root first shows.
    root->setActive(true);
    if (VR_canvasUIcontroller* controller = vrUIController.get())
      controller->SetEventSystemState(true);
    for (int k = 0; k < AnimationFrames; ++k) {
      ApplyStep(k);
      co_await engine::waitEndOfFrame();
    }
  } else {
    for (int k = AnimationFrames - 1; k >= 0; --k) {
      ApplyStep(k);
      co_await engine::waitEndOfFrame();
    }
    // The root is looked up again because it may have gone during the waits. It is deactivated
    // last, since an inactive root would hide the fade and bring back the closed menu's button.
    if (engine::Object* closing = FreemiumRoot.get()) closing->setActive(false);
    if (VR_canvasUIcontroller* controller = vrUIController.get())
      controller->SetEventSystemState(false);
  }
}

engine::gui::Rect ZNUIBase::dividerRect(float w, float h) {
  // On a 1000 x 500 screen the line starts at y 10 and is 400 high, ending at 410, which leaves 10
  // pixels above the button's top edge at 420.
  return {0.5f * w - 1.0f, 0.01f * w, 2.0f, h - 0.01f * w - 0.09f * w};
}

engine::gui::Rect ZNUIBase::setupButtonRect(float w, float h) {
  // Both sides come from the width, so the button stays square: 80 x 80 at (460, 420) on a 1000 x
  // 500 screen.
  return {0.5f * w - 0.04f * w, h - 0.08f * w, 0.08f * w, 0.08f * w};
}

void ZNUIBase::onGui() {
  const engine::Object* root = FreemiumRoot.get();
  if (root && root->activeSelf()) return;
  engine::gui::Gui* gui = engine::gui::guiOf(world());
  if (!gui) return;
  const float w = static_cast<float>(gui->screenWidth());
  const float h = static_cast<float>(gui->screenHeight());
  gui->drawTexture(dividerRect(w, h), guiTexture(world(), lineTex));
  // A copy, so centring the button does not change the label style of the shared skin.
  engine::gui::GuiStyle style = gui->skin().label;
  style.alignment = engine::gui::TextAnchor::MiddleCenter;
  if (gui->button(setupButtonRect(w, h), guiTexture(world(), SetupTex), style)) {
    isOpened = true;
    // Only an inactive or missing root gets this far, so this run opens the menu, or logs the
    // missing root and ends.
    startRoutine(AnimatePanel());
    if (ZNUIUserPanel* club = ZNUIUserPanel::Instance.get()) club->StartPanel();
  }
}
