/*
 * Turns pointer movement into a rotation of the object, keeping the vertical angle in rotationY
 * between frames.
 */
#include "vr/mouse_look.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/rigid_body.h"
#include "engine/world.h"

void MouseLook::onStart() {
  if (engine::RigidBody* body = object().getComponent<engine::RigidBody>())
    body->freezeRotation = true;
}

void MouseLook::onUpdate() {
  const engine::Input& input = world().input();
  const float mx = input.axis(engine::InputAxis::MouseX);
  const float my = input.axis(engine::InputAxis::MouseY);
  engine::Transform& t = transform();
  switch (axes) {
    case RotationAxes::MouseXAndY: {
      const float yaw = t.localEulerAngles().y + mx * sensitivityX;
      // With the default settings and my = 1, rotationY goes from 50 to 65, is clamped to 60, and
      // the local x angle becomes -60.
      rotationY = std::clamp(rotationY + my * sensitivityY, minimumY, maximumY);
      t.setLocalEulerAngles({-rotationY, yaw, 0.0f});
      break;
    }
    case RotationAxes::MouseX:
      // A relative turn about the object's own up axis; rotationY is not involved.
      t.rotate(engine::axis::kUp, mx * sensitivityX, engine::Space::Self);
      break;
    default:
      rotationY = std::clamp(rotationY + my * sensitivityY, minimumY, maximumY);
      t.setLocalEulerAngles({-rotationY, t.localEulerAngles().y, 0.0f});
      break;
  }
}
