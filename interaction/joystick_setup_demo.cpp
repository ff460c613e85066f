/*
 * Turns the logical gamepad axes and button into walking and shooting relative to the head, and
 * starts the wizard that maps them. Both directions come from the rig's heading, so without a rig
 * the frame does nothing. Either setup method goes on to StartSetup only if
 * InitializeJoystickSetup returned true.
 */
#include "interaction/joystick_setup_demo.h"

#include "engine/rigid_body.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "interaction/joystick_setup.h"
#include "interaction/zarvex_input.h"

void JoystickSetupDemo::onStart() { cc = object().getComponent<engine::CharacterController>(); }

void JoystickSetupDemo::onUpdate() {
  VRCamera* rig = vrCamera.get();
  if (!rig) return;
  engine::World& w = world();
  const engine::Transform& h = rig->vrCameraHeading();

  // The sum is not normalised: both axes at 1 give a length of about 1.41, so at speed 3 a
  // diagonal walks at about 4.24.
  const engine::Vec3 m = engine::axis::kForward * ZarvexInput::GetJoystickAxis(w, ZarvexInput::Axis::Vertical1) +
                         engine::axis::kRight * ZarvexInput::GetJoystickAxis(w, ZarvexInput::Axis::Horizontal1);
  if (engine::CharacterController* controller = cc.get())
    controller->simpleMove(h.transformDirection(m) * speed);

  if (projectile && ZarvexInput::GetJoystickButtonDown(w, ZarvexInput::Button::A)) {
    const engine::Vec3 offset = engine::axis::kForward * 0.5f - engine::axis::kUp * 0.5f;
    engine::Object& shot =
        w.instantiate(*projectile, h.position() + h.transformDirection(offset), h.rotation());
    if (engine::RigidBody* body = shot.getComponent<engine::RigidBody>())
      body->addForce(shot.transform().forward() * kProjectileImpulse, engine::ForceMode::Impulse);
    // Scheduled whether or not the copy has a rigid body, so a shot that got no impulse goes away
    // too.
    w.destroy(shot, kProjectileLifeSeconds);
  }
}

void JoystickSetupDemo::SetupJoystick() {
  if (!ZarvexInput::InitializeJoystickSetup(world())) return;
  ZarvexInput::joystickSetupGO->StartSetup();
}

void JoystickSetupDemo::SetupJoystickScripted() {
  if (!ZarvexInput::InitializeJoystickSetup(world())) return;
  JoystickSetup& wizard = *ZarvexInput::joystickSetupGO;
  // InitializeJoystickSetup may already have added the scene's own steps; clearing them leaves the
  // three below as the whole sequence.
  wizard.ClearControls();
  wizard.SetTitle("Setup joystick input");
  wizard.SetControl(ZarvexInput::Axis::Vertical1, true, "FORWARD\nChoose joystick axis to move forward",
                    nullptr);
  wizard.SetControl(ZarvexInput::Axis::Horizontal1, true, "RIGHT\nChose joystick axis to move right",
                    nullptr);
  wizard.SetControl(ZarvexInput::Button::A, "Chose button for fire", nullptr);
  wizard.StartSetup();
}
