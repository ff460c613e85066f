// The viewer setup overlay of the rig: the panel by touch, the profile handlers and the
// anti-drift and compass switches.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/event_system.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/vr_input_module.h"
#include "vr/change_camera_eye.h"
#include "vr/vr_setup_gui.h"
#include "vr/zarvex_controller.h"
#include "tests/interaction/rig_fixture.h"

namespace interaction_testing {
namespace {

// The setup button: 5 % of the 1920-pixel width, at the bottom centre.
constexpr engine::Vec2 kSetupButton{960.0f, 1080.0f - 48.0f};

// The rig is declared before the overlay scope, so it is built first and the setup button already
// has a live rig when a test taps it. The panel's component is fetched in the constructor body,
// once both exist.
class SetupOverlayTest : public RigTest {
 protected:
  SetupOverlayTest() : rig_(rigWithEyesAt(0.35f)), overlay_(world()) {
    gui_ = world().instantiate(kSetupOverlayResource)->getComponent<VRSetupGUI>();
  }

  VRSetupGUI& gui() { return *gui_; }
  bool panelShown() { return gui_->setupGO->activeSelf(); }
  engine::Prefs& prefs() { return *world().prefs(); }
  // The scene's event system in gaze mode, as the rig's controller makes it.
  engine::Object& withRigController() {
    // The event system is looked up only after a frame has passed with the controller on the rig.
    rig_.object().addComponent<VR_canvasUIcontroller>();
    frame();
    return world().findFirst<engine::ui::EventSystem>()->object();
  }
  // Compares the three input modules at once. All three must sit on the event system's object,
  // since the pointers are used directly.
  static bool modes(const engine::Object& es, bool standard, bool touch, bool gaze) {
    return es.getComponent<engine::ui::StandardInputModule>()->enabled() == standard &&
           es.getComponent<engine::ui::TouchInputModule>()->enabled() == touch &&
           es.getComponent<VRInputModule>()->enabled() == gaze;
  }

  VRCamera& rig_;
  OverlayScope overlay_;
  VRSetupGUI* gui_ = nullptr;
};

TEST_F(SetupOverlayTest, OpeningSwitchesToTouchAndTheMatchingProfileOnAndClosingBackToGaze) {
  engine::Object& es = withRigController();
  // The fraction makes the handler's work visible: the profile is matched by the whole
  // millimetres, 55, and its handler then writes exactly 55.0 over the 55.9.
  ZarvexController::distanceBetweenLens = 55.9f;
  ASSERT_FALSE(panelShown());
  overlay_.tap(kSetupButton);
  ASSERT_TRUE(panelShown());
  EXPECT_TRUE(modes(es, true, true, false));
  EXPECT_TRUE(gui().HMDtoggle[1]->isOn()) << "55.9 and 55 share their whole millimetres";
  EXPECT_FALSE(gui().HMDtoggle[0]->isOn());
  EXPECT_FALSE(gui().HMDtoggle[2]->isOn());
  EXPECT_FLOAT_EQ(ZarvexController::distanceBetweenLens, 55.0f) << "the profile's handler ran";
  // The fallback of -1 tells a key that was never written from a stored 55.
  EXPECT_FLOAT_EQ(prefs().getFloat("ZRV_lensDistance", -1.0f), 55.0f);

  overlay_.tap(kSetupButton);
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(modes(es, false, false, true));
}

TEST_F(SetupOverlayTest, WithoutAnEventSystemATemporaryTouchOneLivesWhileThePanelIsShown) {
  overlay_.tap(kSetupButton);
  ASSERT_TRUE(panelShown());
  ASSERT_TRUE(gui().tempEventSystem);
  engine::Object& temp = *gui().tempEventSystem;
  EXPECT_TRUE(temp.getComponent<engine::ui::StandardInputModule>()->enabled());
  EXPECT_TRUE(temp.getComponent<engine::ui::TouchInputModule>()->enabled());
  EXPECT_TRUE(gui().HMDtoggle[0]->isOn()) << "no viewer chosen: the full-screen profile";

  overlay_.tap(kSetupButton);
  EXPECT_FALSE(panelShown());
  // Inactive objects are searched too, so a temporary event system that was merely switched off
  // would fail here.
  EXPECT_TRUE(world().findAll<engine::ui::EventSystem>(engine::Inactive::Include).empty());
}

TEST_F(SetupOverlayTest, ProfileHandlerStoresTheLensDistanceAndTheEyesFollowOnTheNextFrame) {
  run(0.2);
  engine::render::Camera& left = *rig_.cameras[0];
  // The viewport starts as the full left half, so the smaller one below can only come from the new
  // lens distance.
  ASSERT_EQ(left.viewport, (engine::render::ViewportRect{0.0f, 0.0f, 0.5f, 1.0f}));
  gui().ToogleVRDevice_CardBoard(true);
  EXPECT_FLOAT_EQ(ZarvexController::distanceBetweenLens, 56.0f);
  EXPECT_FLOAT_EQ(prefs().getFloat("ZRV_lensDistance"), 56.0f);
  frame();
  // 1920 x 1080 at 420 dpi: the screen is 116.11 mm wide and 65.31 mm high.
  const float hx = 28.0f / (1920.0f / 420.0f * 25.4f);
  // Half the lens distance, 56 / 2 = 28 mm, as a share of the screen: hx = 28 / 116.11 = 0.241 and
  // hy = 28 / 65.31 = 0.429.
  const float hy = 28.0f / (1080.0f / 420.0f * 25.4f);
  // The viewport is centred on the lens and reaches to the nearer edge of the eye's half:
  // min(0.241, 0.259) doubled gives a width of 0.482.
  EXPECT_NEAR(left.viewport.width, 2.0f * std::min(hx, 0.5f - hx), 1e-4f);
  // The height is bounded by half the screen: min(0.5, 0.429) doubled gives 0.857.
  EXPECT_NEAR(left.viewport.height, 2.0f * std::min(0.5f, hy), 1e-4f);
}

TEST_F(SetupOverlayTest, SwitchedOffProfileToggleChangesNothing) {
  // No handler may replace this value when it is told that its toggle went off.
  ZarvexController::distanceBetweenLens = 60.0f;
  gui().ToogleVRDevice_Zarvex(false);
  gui().ToogleVRDevice_FullScreen(false);
  EXPECT_FLOAT_EQ(ZarvexController::distanceBetweenLens, 60.0f);
  EXPECT_FALSE(prefs().hasKey("ZRV_lensDistance"));
}

TEST_F(SetupOverlayTest, ParametersPanelMirrorsTheDriftSwitchesAndItsTogglesSetThem) {
  frame();
  // The two switches get opposite values, so toggles wired to the wrong switch would show.
  ZarvexController::useAntiDrift = false;
  ZarvexController::useCompassForAntiDrift = true;
  gui().ToggleParameters();
  EXPECT_TRUE(gui().ParametersPanel->activeSelf());
  EXPECT_FALSE(gui().VRDevicePanel->activeSelf());
  EXPECT_FALSE(gui().enableAntidrift->isOn());
  EXPECT_TRUE(gui().enableCompass->isOn());

  gui().enableAntidrift->setIsOn(true);
  EXPECT_TRUE(ZarvexController::useAntiDrift);
  // The compass is turned on first, so that finding it off afterwards is the toggle's doing.
  world().device().setCompassEnabled(true);
  gui().enableCompass->setIsOn(false);
  EXPECT_FALSE(ZarvexController::useCompassForAntiDrift);
  EXPECT_FALSE(world().device().compassEnabled()) << "the rig's compass follows";

  gui().ToggleVRDevice(true);
  EXPECT_TRUE(gui().VRDevicePanel->activeSelf());
}

TEST_F(SetupOverlayTest, WithoutALiveRigTheButtonCannotBeUsed) {
  rig_.object().setActive(false);
  overlay_.tap(kSetupButton);
  EXPECT_FALSE(panelShown());
}

}  // namespace
}  // namespace interaction_testing
