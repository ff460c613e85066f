#pragma once
// AtrCam: on a head-tracked camera, slowly turns the camera's parent so that small head turns
// away from forward are pulled back. Every frame `ang` becomes the shortest signed angle in
// degrees from the object's world yaw to the y component of the parent's world rotation
// quaternion, read as degrees (so the pull is towards a world yaw within one degree of 0). While
// |ang| < 30 the parent turns about its own y axis by ang * frame time * (|ang| - 180) * -0.005
// degrees, about 0.9 ang degrees per second for small angles; from 30 degrees on nothing happens,
// so the user can look away freely. A camera without a parent logs an error each frame.

#include "engine/component.h"

class AtrCam final : public engine::ComponentBase<AtrCam> {
 public:
  static constexpr float kFreeLookAngle = 30.0f;

  // The last measured yaw difference, degrees.
  float ang = 0.0f;

 protected:
  void onUpdate() override;
};
