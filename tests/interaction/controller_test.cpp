// The rig's menu-canvas controller and the aim indicator.

#include <gtest/gtest.h>

#include "engine/render/mesh_renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/vr_input_module.h"
#include "interaction/vr_ui_pointer.h"
#include "tests/interaction/rig_fixture.h"

namespace interaction_testing {
namespace {

using engine::Vec3;

// The controller sits on the rig's own object and gets its settings in the constructor, before a
// frame has run. Each test can therefore still change the world, by adding an event system or
// removing the resource, before the controller looks for one in its first frame.
class ControllerTest : public RigTest {
 protected:
  // The builder takes half the eye distance: 0.35 puts the eyes at -0.35 and +0.35, 0.7 apart.
  ControllerTest() : rig_(rigWithEyesAt(0.35f)) {
    controller_ = &rig_.object().addComponent<VR_canvasUIcontroller>();
    ring_ = engine::render::Texture2D::create(4, 4);
    pointer_ = engine::render::Texture2D::create(2, 2);
    // Ring and pointer are separate textures, so a test comparing the pointers notices if the two
    // settings are swapped on their way to the gaze module.
    controller_->defaultProgressBarTex = engine::ui::Sprite{ring_};
    controller_->defaultPointerTex = pointer_;
    controller_->lookToPressTime = 1.5f;
  }

  VRCamera& rig() { return rig_; }
  VR_canvasUIcontroller& controller() { return *controller_; }
  engine::ui::EventSystem* system() { return controller_->sceneEventSystem.get(); }
  // Dereferences system(), which is null until a frame has given the controller an event system,
  // so a test must run that frame first.
  std::vector<VRInputModule*> gazeModules() { return system()->object().getComponents<VRInputModule>(); }

  std::shared_ptr<engine::render::Texture2D> ring_;
  std::shared_ptr<engine::render::Texture2D> pointer_;

 private:
  VRCamera& rig_;
  VR_canvasUIcontroller* controller_ = nullptr;
};

TEST_F(ControllerTest, FirstActiveItMakesTheEventSystemInGazeModeWithTheConfiguredGazeModule) {
  frame();
  ASSERT_NE(system(), nullptr);
  EXPECT_EQ(system()->object().name(), "EventSystem");
  ASSERT_EQ(gazeModules().size(), 1u);
  VRInputModule& gaze = *gazeModules()[0];
  EXPECT_FLOAT_EQ(gaze.timeToLookPress, 1.5f);
  ASSERT_TRUE(gaze.circleProgressBarSprite.has_value());
  EXPECT_EQ(gaze.circleProgressBarSprite->texture, ring_);
  EXPECT_EQ(gaze.vrPointerTexture, pointer_);
  EXPECT_FALSE(system()->object().getComponent<engine::ui::StandardInputModule>()->enabled());
  EXPECT_FALSE(system()->object().getComponent<engine::ui::TouchInputModule>()->enabled());
  // The first frame creates the event system; which module it has chosen as current is checked
  // only after one more.
  frame();
  EXPECT_EQ(system()->currentInputModule(), &gaze) << "the gaze module is the one that processes";
  EXPECT_TRUE(gaze.enabled());
}

TEST_F(ControllerTest, CheckingTheEventSystemTwiceAddsOneGazeModuleAndReappliesItsSettings) {
  frame();
  // The module already holds 1.5 from the first frame. No frame follows these changes, so the 3.0
  // and the new texture can only arrive through the direct CheckEventSystem() call.
  controller().lookToPressTime = 3.0f;
  auto other = engine::render::Texture2D::create(8, 8);
  controller().defaultPointerTex = other;
  controller().CheckEventSystem();
  ASSERT_EQ(gazeModules().size(), 1u);
  EXPECT_FLOAT_EQ(gazeModules()[0]->timeToLookPress, 3.0f);
  EXPECT_EQ(gazeModules()[0]->vrPointerTexture, other);
  EXPECT_EQ(world().findAll<engine::ui::EventSystem>().size(), 1u);
}

TEST_F(ControllerTest, SceneEventSystemIsTakenAndWorldCanvasesGetTheMenuCameraOthersNot) {
  // This event system must exist before the first frame; otherwise the controller makes its own
  // and there is nothing to take over.
  engine::Object& es = world().createObject("SceneEvents");
  auto& own = es.addComponent<engine::ui::EventSystem>();
  es.addComponent<engine::ui::StandardInputModule>().setEnabled(false);
  // This canvas keeps its default render mode, as the counterpart to the world-space one below: it
  // must end up without a camera.
  engine::Object& overlay = world().createObject("Overlay");
  auto& flat = overlay.addComponent<engine::ui::Canvas>();
  engine::Object& board = world().createObject("Board");
  auto& worldCanvas = board.addComponent<engine::ui::Canvas>();
  worldCanvas.setRenderMode(engine::ui::RenderMode::WorldSpace);
  frame();
  EXPECT_EQ(system(), &own);
  EXPECT_EQ(es.getComponents<VRInputModule>().size(), 1u);
  ASSERT_NE(controller().UI_dummyCamera.get(), nullptr);
  EXPECT_EQ(&controller().UI_dummyCamera->object(),
            &rig().transform().findPath("VRCamera/VR_UI_dummyCamera")->object());
  EXPECT_EQ(worldCanvas.worldCamera(), controller().UI_dummyCamera.get());
  EXPECT_EQ(flat.worldCamera(), nullptr);
}

TEST_F(ControllerTest, EventSystemStateSwitchesModulesOnlyWhileThePlatformMenuExists) {
  frame();
  VRInputModule& gaze = *gazeModules()[0];
  auto& standard = *system()->object().getComponent<engine::ui::StandardInputModule>();
  controller().SetEventSystemState(true);
  EXPECT_FALSE(standard.enabled()) << "no platform menu: nothing changes";
  EXPECT_TRUE(gaze.enabled());

  // The hook captures the flag by reference, so changing the variable later changes the answer
  // without installing the hook again.
  bool menuExists = true;
  setPlatformMenuInstanceCheck(world(), [&menuExists] { return menuExists; });
  controller().SetEventSystemState(true);
  EXPECT_TRUE(standard.enabled());
  EXPECT_FALSE(gaze.enabled());
  controller().SetEventSystemState(false);
  EXPECT_FALSE(standard.enabled());
  EXPECT_TRUE(gaze.enabled());
  // The gaze is on from the previous call. With the menu gone, asking for the standard module must
  // leave it on.
  menuExists = false;
  controller().SetEventSystemState(true);
  EXPECT_TRUE(gaze.enabled());
}

TEST_F(ControllerTest, MissingEventSystemResourceLeavesTheGazeUnconfigured) {
  // Removed before the first frame, since that is when the controller instantiates the resource.
  world().resources().remove(kEventSystemResource);
  engine::LogCapture log;
  frame();
  EXPECT_EQ(system(), nullptr);
  EXPECT_TRUE(log.contains("Resource not found: \"ZarvexResources/EventSystem\""));
}

// Builds the indicator's children before adding the pointer component. The tests never assign
// aimUI or arrowUI, so the pointer has to find both among these children, and their names and
// nesting matter.
class AimIndicatorTest : public RigTest {
 protected:
  AimIndicatorTest() : rig_(rigWithEyesAt(0.35f)) {
    engine::Object& indicator = world().createObject("Aim");
    engine::Object& aim = indicator.addChild("AimUIholder");
    aim.addComponent<engine::render::MeshRenderer>();
    engine::Object& arrow = indicator.addChild("Arrow").addChild("Arrow");
    arrow.addComponent<engine::render::MeshRenderer>();
    target_ = &world().createObject("Target");
    pointer_ = &indicator.addComponent<VR_UIpointer>();
    pointer_->target = target_;
  }

  void placeTarget(Vec3 at) { target_->transform().setPosition(at); }
  std::vector<engine::render::MeshRenderer*> renderers() {
    return pointer_->object().getComponentsInChildren<engine::render::MeshRenderer>(engine::Inactive::Include);
  }
  // An empty list would also answer true; the constructor's two renderers, one under the aim
  // holder and one under the inner arrow, keep the check meaningful.
  bool allRenderersEnabled(bool on) {
    for (auto* r : renderers())
      if (r->enabled() != on) return false;
    return true;
  }

  VRCamera& rig_;
  engine::Object* target_ = nullptr;
  VR_UIpointer* pointer_ = nullptr;
};

TEST_F(AimIndicatorTest, RenderersShowOnlyWhileTheTargetIsNearerThanFiveUnits) {
  // Built on the 3-4-5 triangle: with z = 4 the distance is exactly 5, and taking 0.001 off z
  // brings it just under the limit.
  placeTarget({3.0f, 0.0f, 4.0f - 0.001f});  // 4.999 from the head
  run(0.2);
  EXPECT_TRUE(pointer_->visible);
  EXPECT_TRUE(allRenderersEnabled(true));
  EXPECT_NEAR(glm::length(pointer_->transform().position() - rig_.vrCameraLocal->position()), 0.0f, 1e-5f);

  // The limit itself counts as too far, so the comparison is strict.
  placeTarget({3.0f, 0.0f, 4.0f});  // exactly 5
  frame();
  EXPECT_FALSE(pointer_->visible);
  EXPECT_TRUE(allRenderersEnabled(false));

  // Two units behind the head: only distance decides visibility, not the direction of view.
  placeTarget({0.0f, 0.0f, -2.0f});
  frame();
  EXPECT_TRUE(pointer_->visible);
  EXPECT_TRUE(allRenderersEnabled(true));
}

TEST_F(AimIndicatorTest, AimLooksAtTheTargetAndTheArrowTurnsInThePlaneOfTheHead) {
  placeTarget({2.0f, 1.5f, 2.0f});
  run(0.2);
  const engine::Transform& aim = pointer_->aimUI->transform();
  const Vec3 toTarget = glm::normalize(target_->transform().position() - aim.position());
  // Both vectors have unit length, so a dot product of 1 means they are parallel; the tolerance
  // allows a little under one degree.
  EXPECT_NEAR(glm::dot(aim.forward(), toTarget), 1.0f, 1e-4f);
  // The target is 1.5 up, so a plain look-at could tilt the arrow. Zero x and z angles show that
  // it turns about its local y axis alone.
  const engine::Vec3 arrow = pointer_->arrowUI->transform().localEulerAngles();
  EXPECT_NEAR(arrow.x, 0.0f, 1e-4f);
  EXPECT_NEAR(arrow.z, 0.0f, 1e-4f);
}

TEST_F(AimIndicatorTest, WithoutATargetTheIndicatorDoesNothing) {
  // Cleared before the first frame, so the pointer never runs a frame with a target and its
  // position must stay exactly equal.
  pointer_->target = nullptr;
  const Vec3 before = pointer_->transform().position();
  run(0.2);
  EXPECT_FALSE(pointer_->visible);
  EXPECT_EQ(pointer_->transform().position(), before);
}

}  // namespace
}  // namespace interaction_testing
