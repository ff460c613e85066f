#pragma once
// VRSetupGUI: the viewer setup overlay. On every GUI pass, while the live rig
// (ZarvexController::vrCamera) is active, it draws a 2-pixel divider down the middle of the
// screen (while the setup panel is hidden) and a setup button at the bottom centre; the button
// shows and hides the setup panel `setupGO`.
//
// While the panel is shown the UI is operated by touch: the scene's event system gets its
// standard and touch input modules on and its gaze input module off, or, in a scene without an
// event system, a temporary one is copied from "ZarvexResources/EventSystem" (switched to touch
// input, as the resource starts in gaze mode) and removed when the panel hides. On showing, the
// profile toggle whose lens distance has the same whole millimetres as the current one is
// switched on (which notifies its handler, when it was off).
//
// The profile handlers store the profile's lens distance in ZarvexController and under
// "ZRV_lensDistance"; the eye layouts follow on the next frame. The parameter handlers mirror
// the anti-drift and compass switches.
//
// The gaze input module belongs to the interaction layer above this one, which tells the
// overlays of a world how to find it (setGazeInputModuleFinder); until it does, showing and
// hiding the panel switches the standard and touch modules only. GUI pass and the panel controls' events; main
// thread.

#include <array>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"
#include "engine/ui/toggle.h"
#include "vr/viewer_profiles.h"

class VRSetupGUI final : public engine::ComponentBase<VRSetupGUI> {
 public:
  static constexpr std::size_t kProfileCount = kViewerProfiles.size();

  std::shared_ptr<engine::render::Texture2D> lineTex;
  std::shared_ptr<engine::render::Texture2D> setupTex;
  // The setup panel, hidden until the button is pressed.
  engine::Ref<engine::Object> setupGO;
  engine::Ref<engine::Object> VRDevicePanel;
  engine::Ref<engine::Object> ParametersPanel;
  engine::Ref<engine::ui::Toggle> enableAntidrift;
  engine::Ref<engine::ui::Toggle> enableCompass;
  // One per viewer profile, in profile order: full screen, Zarvex, cardboard, Gear VR.
  std::vector<engine::Ref<engine::ui::Toggle>> HMDtoggle;
  engine::Ref<engine::Object> tempEventSystem;
  // Millimetres per profile.
  std::array<float, kProfileCount> lensDistance = viewerProfileLensDistances();

  void ToggleVRDevice(bool show);
  void ToggleParameters();
  // The new state of the profile's toggle; false changes nothing.
  void ToogleVRDevice_FullScreen(bool on);
  void ToogleVRDevice_Zarvex(bool on);
  void ToogleVRDevice_CardBoard(bool on);
  void ToogleVRDevice_GearVR(bool on);
  void ToggleParameters_Antidrift();
  void ToggleParameters_Compass();
  // The forms a toggle's change listener binds to; the handlers read the toggles themselves.
  void ToggleParameters_Antidrift(bool) { ToggleParameters_Antidrift(); }
  void ToggleParameters_Compass(bool) { ToggleParameters_Compass(); }

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onGui() override;

 private:
  void chooseProfile(std::size_t index, bool on);
  void showPanel();
  void hidePanel();
};

// The gaze input module on an event system's object, or none.
using GazeInputModuleFinder = engine::Component* (*)(const engine::Object& eventSystemObject);
void setGazeInputModuleFinder(engine::World& world, GazeInputModuleFinder finder);
