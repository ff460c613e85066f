#pragma once
// JoystickSetupDemo: a sample of the gamepad mapping in use. Every frame it walks its character
// with the logical axes Vertical1 (forward) and Horizontal1 (right), along the head's heading,
// at `speed` units per second at full deflection, and fires a copy of `projectile` when the
// logical button A goes down: 0.5 ahead of and 0.5 below the head in the head's own frame, with
// the head's rotation, an impulse of 20 along its own forward axis, removed 10 s later.
//
// It offers two ways to start the setup wizard: with the scene's JoystickSetupParameters
// (SetupJoystick) or with three scripted steps (SetupJoystickScripted). Both do nothing while a
// wizard exists. Per-frame phase; main thread.

#include <memory>

#include "engine/character_controller.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "vr/vr_camera.h"

class JoystickSetupDemo final : public engine::ComponentBase<JoystickSetupDemo> {
 public:
  static constexpr float kProjectileImpulse = 20.0f;
  static constexpr double kProjectileLifeSeconds = 10.0;

  // Gives the heading for walking and firing; nothing moves while it is none.
  engine::Ref<VRCamera> vrCamera;
  // Units per second at full deflection.
  float speed = 3.0f;
  // The character's controller, taken from this object when first active; without one the
  // character does not walk, but it still fires.
  engine::Ref<engine::CharacterController> cc;
  // The projectile template (an object with a rigid body) copied for each shot; none fires
  // nothing.
  std::shared_ptr<const engine::Object> projectile;

  void SetupJoystick();
  void SetupJoystickScripted();

  void remapReferences(const engine::ReferenceMap& map) override {
    map.remap(vrCamera);
    map.remap(cc);
  }

 protected:
  void onStart() override;
  void onUpdate() override;
};
