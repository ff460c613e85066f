/*
 * Draws the divider and setup button in the GUI pass; a press flips the panel's active state and
 * then runs showPanel or hidePanel. Both work on the scene's event system or on a temporary copy,
 * and tempEventSystem carries from one to the other which was used. The toggle handlers write the
 * choices into ZarvexController's static fields, and the lens distance also goes to the world's
 * preferences.
 */
#include "vr/vr_setup_gui.h"

#include <cmath>
#include <string>
#include <string_view>

#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "vr/vr_camera.h"
#include "vr/zarvex_controller.h"

namespace {

constexpr std::string_view kEventSystemResource = "ZarvexResources/EventSystem";

struct GazeFinderSlot {
  GazeInputModuleFinder finder = nullptr;
};

// Returns a reference into the world's slot, so the setter assigns through it; the finder is null
// until then.
GazeInputModuleFinder& gazeModuleFinder(engine::World& world) {
  return world.services().kept<GazeFinderSlot>().finder;
}

const engine::render::Texture* gpuPicture(const engine::World& world,
                                          const std::shared_ptr<engine::render::Texture2D>& picture) {
  auto* renderer = world.services().get<engine::render::Renderer>();
  return renderer && picture ? renderer->textureOf(*picture) : nullptr;
}

// The scene's event system: the first on an active object, enabled or not.
engine::ui::EventSystem* sceneEventSystem(const engine::World& world) {
  engine::ui::EventSystem* found = nullptr;
  world.visitObjects(engine::Inactive::Exclude, [&](const engine::Object& o) {
    found = o.getComponent<engine::ui::EventSystem>();
    // True keeps the search going, so it stops at the first event system and `found` is not
    // overwritten by a later object.
    return found == nullptr;
  });
  return found;
}

// Touch: the standard and touch modules on and the gaze module off; gaze: the reverse.
void switchInput(engine::World& world, engine::Object& host, bool touch) {
  if (auto* standard = host.getComponent<engine::ui::StandardInputModule>()) standard->setEnabled(touch);
  if (auto* fingers = host.getComponent<engine::ui::TouchInputModule>()) fingers->setEnabled(touch);
  if (GazeInputModuleFinder finder = gazeModuleFinder(world))
    if (engine::Component* gaze = finder(host)) gaze->setEnabled(!touch);
}

}  // namespace

void setGazeInputModuleFinder(engine::World& world, GazeInputModuleFinder finder) {
  gazeModuleFinder(world) = finder;
}

void VRSetupGUI::remapReferences(const engine::ReferenceMap& map) {
  map.remap(setupGO);
  map.remap(VRDevicePanel);
  map.remap(ParametersPanel);
  map.remap(enableAntidrift);
  map.remap(enableCompass);
  for (auto& toggle : HMDtoggle) map.remap(toggle);
  map.remap(tempEventSystem);
}

void VRSetupGUI::onGui() {
  engine::gui::Gui* gui = engine::gui::guiOf(world());
  if (!gui) return;
  const VRCamera* rig = ZarvexController::vrCamera.get();
  if (!rig || !rig->object().activeInHierarchy()) return;

  const auto w = static_cast<float>(gui->screenWidth());
  const auto h = static_cast<float>(gui->screenHeight());
  engine::Object* panel = setupGO.get();
  // A missing panel counts as hidden. On a 1000 by 500 screen the line starts at y 10 and is 430
  // high, ending at 440, 10 pixels above the button.
  if (!panel || !panel->activeSelf())
    gui->drawTexture({w / 2.0f - 1.0f, 0.01f * w, 2.0f, h - 0.07f * w}, gpuPicture(world(), lineTex));
  engine::gui::GuiStyle& label = gui->skin().label;
  // `label` refers to the skin's own style, not a copy, so the alignment stays set after this
  // call.
  label.alignment = engine::gui::TextAnchor::MiddleCenter;
  // The size follows the width alone: at 1000 by 500 this is a 50-pixel square at x 475, y 450,
  // touching the bottom edge.
  if (!gui->button({w / 2.0f - 0.025f * w, h - 0.05f * w, 0.05f * w, 0.05f * w},
                   gpuPicture(world(), setupTex), label))
    return;
  // Without a panel the button is still drawn, but a press has no effect.
  if (!panel) return;
  panel->setActive(!panel->activeSelf());
  if (panel->activeSelf()) {
    showPanel();
  } else {
    hidePanel();
  }
}

void VRSetupGUI::showPanel() {
  engine::World& w = world();
  if (engine::ui::EventSystem* system = sceneEventSystem(w)) {
    switchInput(w, system->object(), true);
  } else {
    tempEventSystem = w.instantiate(kEventSystemResource);
    if (engine::Object* temp = tempEventSystem.get()) switchInput(w, *temp, true);
  }
  // Whole millimetres decide: a stored 55.9 is the 55 mm viewer.
  const float current = std::trunc(ZarvexController::distanceBetweenLens);
  const std::size_t profiles = std::min(HMDtoggle.size(), lensDistance.size());
  // Switching on a toggle that was off runs its handler and so chooseProfile: a current 55.9
  // matching a 55 profile becomes exactly 55 and is stored. `current` is read before the loop, so
  // that change does not affect later comparisons. The bound covers a toggle list shorter or
  // longer than the profiles.
  for (std::size_t i = 0; i < profiles; ++i)
    if (current == std::trunc(lensDistance[i]))
      if (engine::ui::Toggle* toggle = HMDtoggle[i].get()) toggle->setIsOn(true);
}

void VRSetupGUI::hidePanel() {
  engine::World& w = world();
  // A live temporary means showPanel found no event system in the scene, so removing it is enough.
  // Otherwise the scene's own system goes back to gaze input.
  if (engine::Object* temp = tempEventSystem.get()) {
    w.destroy(*temp);
    tempEventSystem = nullptr;
    return;
  }
  if (engine::ui::EventSystem* system = sceneEventSystem(w))
    switchInput(w, system->object(), false);
}

void VRSetupGUI::ToggleVRDevice(bool show) {
  if (engine::Object* panel = VRDevicePanel.get()) panel->setActive(show);
}

void VRSetupGUI::ToggleParameters() {
  if (engine::Object* panel = ParametersPanel.get()) panel->setActive(true);
  if (engine::Object* panel = VRDevicePanel.get()) panel->setActive(false);
  // If this changes the toggle and notifies its handler, the handler writes the same value back,
  // so opening the panel alters no setting.
  if (engine::ui::Toggle* toggle = enableAntidrift.get()) toggle->setIsOn(ZarvexController::useAntiDrift);
  if (engine::ui::Toggle* toggle = enableCompass.get())
    toggle->setIsOn(ZarvexController::useCompassForAntiDrift);
}

void VRSetupGUI::ToogleVRDevice_FullScreen(bool on) { chooseProfile(0, on); }
void VRSetupGUI::ToogleVRDevice_Zarvex(bool on) { chooseProfile(1, on); }
void VRSetupGUI::ToogleVRDevice_CardBoard(bool on) { chooseProfile(2, on); }
void VRSetupGUI::ToogleVRDevice_GearVR(bool on) { chooseProfile(3, on); }

void VRSetupGUI::chooseProfile(std::size_t index, bool on) {
  // Ignoring the off event keeps a toggle that goes off from overwriting the distance set by the
  // one that came on.
  if (!on) return;
  // The index is not checked: the four callers pass 0 to 3, so the profile table needs at least
  // four entries, in the callers' order.
  const float distance = lensDistance[index];
  // Set before the store is tried, so the choice applies to this run even when saving fails.
  ZarvexController::distanceBetweenLens = distance;
  engine::Prefs* prefs = world().prefs();
  if (!prefs) {
    engine::log::error("VRSetupGUI: no preference store; \"" + std::string(kLensDistancePrefKey) +
                       "\" holds for this run only");
    return;
  }
  if (const engine::PrefsStatus status = prefs->setFloat(kLensDistancePrefKey, distance); !status)
    engine::log::error("VRSetupGUI: \"" + std::string(kLensDistancePrefKey) +
                       "\" is not stored: " + status.error());
}

void VRSetupGUI::ToggleParameters_Antidrift() {
  if (engine::ui::Toggle* toggle = enableAntidrift.get()) ZarvexController::useAntiDrift = toggle->isOn();
}

void VRSetupGUI::ToggleParameters_Compass() {
  engine::ui::Toggle* toggle = enableCompass.get();
  if (!toggle) return;
  const bool on = toggle->isOn();
  ZarvexController::useCompassForAntiDrift = on;
  // Unlike the anti-drift switch, which only sets its flag, this one is also passed to the live
  // rig; with no rig the flag alone changes.
  if (VRCamera* rig = ZarvexController::vrCamera.get()) rig->EnableCompass(on);
}
