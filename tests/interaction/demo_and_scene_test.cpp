// The gamepad demo on the rig, the rig loading the stored mapping as it initialises, and the
// interaction test scene end to end.

#include <gtest/gtest.h>

#include "engine/character_controller.h"
#include "engine/rigid_body.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "interaction/interaction_test_scene.h"
#include "interaction/joystick_setup_demo.h"
#include "interaction/vr_input_module.h"
#include "tests/interaction/rig_fixture.h"

namespace interaction_testing {
namespace {

using engine::Vec3;

// The tests drive a simulated phone at 60 frames a second and check the gamepad, the rig and the
// test scene working together. The first writes a mapping to the preferences, then creates the rig
// and looks for that mapping in ZarvexInput's tables. DemoTest joins a walker to the rig and takes
// over the head pivot, so that walking and firing can be measured against a known head direction.
// The last test builds the scene and clicks its button by gaze. The pad must be connected and the
// text stored before the rig exists, because the mapping is loaded as the rig initialises.
TEST_F(RigTest, RigInitialisationLoadsTheCurrentGamepadsStoredMapping) {
  input().connectJoystick("Pad");
  frame();
  std::string stored;
  // The text reads "9;1;2;" and so on up to "19;". The first entry differs from its default of 0,
  // so finding 9 in the table shows that the stored text was read.
  for (int i = 0; i < 20; ++i) stored += std::to_string(i == 0 ? 9 : i) + ";";
  ASSERT_TRUE(world().prefs()->setString("ZRV_joystickPrefs_Pad", stored));
  rigWithEyesAt(0.35f);
  frame();
  EXPECT_EQ(ZarvexInput::joystickButtons[0], 9);
}

class DemoTest : public RigTest {
 protected:
  DemoTest() : rig_(rigWithEyesAt(0.35f)) {
    world().physics().setGroundHeight(-1.0f);
    engine::Object& walker = world().createObject("Walker");
    walker.addComponent<engine::CharacterController>();
    demo_ = &walker.addComponent<JoystickSetupDemo>();
    demo_->vrCamera = &rig_;
    demo_->projectile = makeProjectileTemplate();
    run(0.5);
    // The rig's own head update stops here, so a rotation set by a test stays in place while
    // frames run.
    head_ = &holdHead(rig_);
  }

  VRCamera& rig_;
  JoystickSetupDemo* demo_ = nullptr;
  engine::Transform* head_ = nullptr;
};

TEST_F(DemoTest, FullForwardWalksThreeUnitsPerSecondAlongTheHeadsHeading) {
  head_->setLocalRotation(engine::euler(0.0f, 90.0f, 0.0f));
  const Vec3 start = demo_->transform().position();
  // Forward on the default mapping: axis 2 pushed to -1.
  input().setAxis("Axis2", -1.0f);
  run(1.0);
  const Vec3 moved = demo_->transform().position() - start;
  const Vec3 heading = rig_.vrCameraLocal->forward();
  // The dot product with the unit heading gives the distance walked along it, with height left
  // out. The tolerance of 0.06 is slightly more than one frame's walk, 3 / 60 = 0.05.
  EXPECT_NEAR(glm::dot(Vec3(moved.x, 0.0f, moved.z), glm::normalize(Vec3(heading.x, 0.0f, heading.z))), 3.0f, 0.06f);
  // A cross product near zero means that there was no sideways drift.
  EXPECT_NEAR(glm::length(glm::cross(Vec3(moved.x, 0.0f, moved.z), Vec3(heading.x, 0.0f, heading.z))), 0.0f, 1e-3f);
}

TEST_F(DemoTest, ButtonAFiresAProjectileHalfAheadAndHalfBelowTheHeadRemovedTenSecondsLater) {
  head_->setLocalRotation(engine::euler(0.0f, -30.0f, 0.0f));
  input().pressKey("joystick button 0");
  frame();
  input().releaseKey("joystick button 0");
  engine::Object* fired = world().find("Projectile");
  ASSERT_NE(fired, nullptr);
  engine::RigidBody* body = fired->getComponent<engine::RigidBody>();
  engine::Transform& shot = fired->transform();
  const Vec3 expected = head_->position() + head_->rotation() * Vec3(0.0f, -0.5f, 0.5f);
  EXPECT_NEAR(glm::length(shot.position() - expected), 0.0f, 1e-4f);
  EXPECT_NEAR(engine::angleBetween(shot.rotation(), head_->rotation()), 0.0f, 0.05f);
  EXPECT_NEAR(glm::dot(body->velocity, shot.forward()), 20.0f, 1e-3f) << "impulse 20 on a 1 kg body";

  // The reference turns false once the object is destroyed, whereas the raw pointers above must
  // not be used after that.
  engine::Ref<engine::Object> projectile(shot.object());
  run(9.9);
  EXPECT_TRUE(projectile);
  run(0.2);
  EXPECT_FALSE(projectile);
}

TEST_F(RigTest, InteractionTestSceneGivesGazeOperationOfItsMenuThroughTheRig) {
  buildInteractionTestScene(world());
  run(0.5);
  auto* system = world().findFirst<engine::ui::EventSystem>();
  ASSERT_NE(system, nullptr);
  auto* gaze = system->object().getComponent<VRInputModule>();
  ASSERT_NE(gaze, nullptr);
  EXPECT_EQ(system->currentInputModule(), gaze);
  EXPECT_TRUE(gaze->circleProgressBarSprite.has_value());
  EXPECT_NE(gaze->vrPointerTexture, nullptr);
  EXPECT_TRUE(gaze->guiRaycastHit()) << "the menu stands straight ahead";

  // Looking up at the button: 60 canvas units above the centre of the menu 25 units ahead.
  VRCamera& rig = *world().findFirst<VRCamera>();
  engine::Object* menu = world().find("InteractionMenu");
  ASSERT_NE(menu, nullptr);
  const float up = 60.0f * menu->transform().lossyScale().y;
  const Vec3 toButton = menu->transform().position() + Vec3(0.0f, up, 0.0f) - rig.vrCameraLocal->position();
  holdHead(rig).setRotation(engine::lookRotation(toButton));
  // Long enough for one dwell of just over 2 s, too short for a second click.
  run(2.2);
  auto* status = menu->transform().find("Status")->object().getComponent<engine::ui::Text>();
  EXPECT_EQ(status->text(), "Button clicked 1");
}

}  // namespace
}  // namespace interaction_testing
