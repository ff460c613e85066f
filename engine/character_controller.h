#pragma once
// A walking character: an upright capsule that code moves from its per-frame hook, standing on
// the ground below it. The model is deliberately small:
//  - the capsule stays upright whatever the object's rotation; its lowest point (the foot) is
//    the world centre minus half its height, height scaled by the object's lossy y scale and
//    never less than twice the radius (scaled by the larger of the lossy x and z scales);
//  - the ground is the nearest solid collider (triggers do not count, nor the colliders of this
//    object and its descendants) hit by a ray straight down from the capsule's centre, or the
//    ground height of Physics when there is one and it lies lower than the centre;
//  - a move that would take the foot to or below the ground puts it on the ground (so it also
//    steps up onto anything lower than its centre) and the controller is grounded; otherwise
//    the move is made as given and it is not;
//  - nothing stops it sideways: walls and other colliders are walked through.
// The controller is not itself a collider; give its object one for triggers and ray tests.
// Moves are made on the main thread, normally in the Update phase.

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class CharacterController final : public ComponentBase<CharacterController> {
 public:
  CharacterController() = default;
  // A copy carries the shape; it starts not grounded and not falling.
  CharacterController(const CharacterController& other);

  // The capsule's middle, in the object's local units.
  Vec3 center{0.0f};
  // Local units.
  float radius = 0.5f;
  float height = 2.0f;

  // Walks at `speed` (world units per second; its y is ignored) for this frame's time and falls:
  // the controller's own vertical speed gains gravity's y (Physics::gravity) times the frame
  // time and moves it too, and it is reset to 0 whenever the controller is grounded. Returns
  // isGrounded() after the move.
  bool simpleMove(Vec3 speed);
  // Moves by `motion` (world units) at once, then settles on the ground as described above.
  // Returns isGrounded() after the move.
  bool move(Vec3 motion);

  // Whether the last move ended on the ground; false before the first move.
  bool isGrounded() const { return grounded_; }
  // The vertical speed that simpleMove keeps, world units per second (negative: falling).
  float verticalSpeed() const { return verticalSpeed_; }

  // A controller that is disabled, on an inactive object or outside a world refuses both moves
  // with an error line and stays where it is, as does a non-finite speed or motion.

 private:
  bool refuses(Vec3 value, const char* operation) const;
  bool settle(Vec3 motion);

  bool grounded_ = false;
  float verticalSpeed_ = 0.0f;
};

}  // namespace engine
