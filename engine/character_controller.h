#pragma once
// A walking character: an upright capsule that code moves, normally from its per-frame hook,
// standing on whatever lies below it. The model is deliberately small:
//  - the capsule stays upright whatever the object's rotation. Its lowest point (the foot) lies
//    half its height below its world centre, the height scaled by the object's lossy y scale and
//    never less than twice the radius (scaled by the larger of the lossy x and z scales);
//  - the ground is the highest of: the first solid collider on the default ray-test layers hit
//    by a ray straight down from the capsule's centre (the higher of its centres before and
//    after the move, so a fast fall cannot pass a floor), leaving out triggers and the colliders
//    of this object and its descendants; and the ground height of Physics, when there is one
//    and it lies below where the ray starts;
//  - a move that would take the foot to or below the ground puts the foot on the ground (so the
//    character also steps up onto anything lower than its centre) and the controller is
//    grounded; otherwise the move is made as given and it is not;
//  - nothing stops it sideways: walls and other colliders are walked through.
// The controller is not itself a collider; give its object one for triggers and ray tests.

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class CharacterController final : public ComponentBase<CharacterController> {
 public:
  CharacterController() = default;
  // A copy carries the shape; it starts neither grounded nor falling.
  CharacterController(const CharacterController& other);

  // The capsule's middle, in the object's local units.
  Vec3 center{0.0f};
  // Local units; negative values count as their magnitude.
  float radius = 0.5f;
  float height = 2.0f;

  // Walks at `speed` (world units per second; its y is ignored) for this frame's time, and falls:
  // the controller's own vertical speed gains gravity's y (Physics::gravity) times the frame time
  // before it moves the controller too, and goes back to 0 whenever the controller is grounded.
  // Returns isGrounded() after the move.
  bool simpleMove(Vec3 speed);
  // Moves by `motion` (world units) at once, then settles on the ground. Returns isGrounded()
  // after the move.
  bool move(Vec3 motion);
  // Both moves are refused with an error line, leaving the controller where it is and its state
  // as it was, when the controller is disabled, on an inactive object or outside a world, or
  // when the value is not finite.

  // Whether the last move ended on the ground; false before the first move.
  bool isGrounded() const { return grounded_; }
  // The vertical speed that simpleMove keeps, world units per second (negative: falling).
  float verticalSpeed() const { return verticalSpeed_; }

 private:
  bool refuses(Vec3 value, const char* operation) const;
  bool settle(Vec3 motion);

  bool grounded_ = false;
  float verticalSpeed_ = 0.0f;
};

}  // namespace engine
