#pragma once
// MouseLook: turns its object from the pointer axes "Mouse X" and "Mouse Y" every frame, in one
// of three modes. The vertical angle is accumulated in rotationY and kept within
// [minimumY, maximumY]; the object's local Euler x angle is its negation. When first active it
// freezes the rotation of a RigidBody on the same object, so physics never turns it.
// Per-frame phase; main thread.

#include <cstdint>

#include "engine/component.h"

enum class RotationAxes : std::int32_t { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

class MouseLook final : public engine::ComponentBase<MouseLook> {
 public:
  RotationAxes axes = RotationAxes::MouseXAndY;
  // Degrees per unit of the axis.
  float sensitivityX = 15.0f;
  float sensitivityY = 15.0f;
  float minimumX = -360.0f;
  float maximumX = 360.0f;
  float minimumY = -60.0f;
  float maximumY = 60.0f;
  float rotationY = 0.0f;

 protected:
  void onStart() override;
  void onUpdate() override;
};
