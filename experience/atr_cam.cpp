/*
 * Eases the parent's yaw back a little each frame, at a rate set by the measured angle.
 */
#include "experience/atr_cam.h"

#include <cmath>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/transform.h"
#include "engine/world.h"

namespace {

constexpr float kPullRate = -0.005f;
constexpr float kHalfTurn = 180.0f;

}  // namespace

void AtrCam::onUpdate() {
  engine::Transform* parent = transform().parent();
  if (!parent) throw engine::MissingReference("AtrCam needs a parent to turn");
  ang = engine::deltaAngle(transform().eulerAngles().y, parent->rotation().y);
  const float size = std::abs(ang);
  if (size < kFreeLookAngle) {
    // Both bracket and rate are negative, so the turn keeps the sign of ang: at 10 degrees, 10 *
    // -170 * -0.005 gives 8.5 degrees per second.
    parent->rotate(engine::axis::kUp,
                   ang * world().time().deltaTime() * (size - kHalfTurn) * kPullRate,
                   engine::Space::Self);
  }
}
