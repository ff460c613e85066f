/*
 * Moves an upright capsule and rests it on the ground below. Both public moves first pass the same
 * refusal check, then hand a world-space displacement to one settling step. That step finds the
 * highest ground under the new position, corrects the height if the foot reaches it, and records
 * whether the controller is grounded. The vertical speed kept between frames is built up by the
 * walking move and cleared on landing by either move.
 */
#include "engine/character_controller.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {

// Feet this close above the ground count as standing on it, so rounding never lifts them off.
constexpr float kGroundTolerance = 1e-4f;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

CharacterController::CharacterController(const CharacterController& other)
    : ComponentBase(other), center(other.center), radius(other.radius), height(other.height) {}

bool CharacterController::refuses(Vec3 value, const char* operation) const {
  const char* problem = nullptr;
  if (!inWorld())
    problem = "the controller is not in a world";
  else if (!isActiveAndEnabled())
    problem = "the controller is disabled or its object inactive";
  else if (!finite(value))
    problem = "the value is not finite";
  if (!problem) return false;
  const std::string who = inWorld() ? " of \"" + object().name() + "\"" : std::string();
  log::error(std::string("CharacterController.") + operation + who + ": " + problem +
             "; it stays where it is");
  return true;
}

bool CharacterController::simpleMove(Vec3 speed) {
  // A refused move answers with the result of the last accepted one.
  if (refuses(speed, "simpleMove")) return grounded_;
  const float dt = world().time().deltaTime();
  // Speed is updated before it is used, so from rest with gravity -10 and a frame of 0.1 the first
  // step already falls 0.1.
  verticalSpeed_ += world().physics().gravity().y * dt;
  return settle({speed.x * dt, verticalSpeed_ * dt, speed.z * dt});
}

bool CharacterController::move(Vec3 motion) {
  if (refuses(motion, "move")) return grounded_;
  return settle(motion);
}

bool CharacterController::settle(Vec3 motion) {
  Transform& t = transform();
  const Vec3 scale = glm::abs(t.lossyScale());
  const float r = std::abs(radius) * std::max(scale.x, scale.z);
  // The half height never drops below the radius: radius 0.5 with height 0.6 at scale 1 gives 0.5,
  // not 0.3.
  const float halfHeight = std::max(std::abs(height) * scale.y * 0.5f, r);
  const Vec3 before = t.transformPoint(center);
  const Vec3 after = before + motion;
  const float foot = after.y - halfHeight;

  // Looking down from the higher of the two centres keeps a fast fall from passing a floor.
  const Ray down{{after.x, std::max(before.y, after.y), after.z}, -axis::kUp};
  const Physics& physics = world().physics();
  std::optional<float> ground;
  if (auto hit = physics.nearestHit(down, kInfiniteDistance, kDefaultRaycastLayers,
                                    TriggerHits::Ignore, &t))
    ground = hit->point.y;
  // A plane above the ray's start is ignored, so a character wholly below it is not pulled up to
  // it.
  if (auto plane = physics.groundHeight(); plane && *plane <= down.origin.y)
    ground = ground ? std::max(*ground, *plane) : *plane;

  Vec3 shift = motion;
  grounded_ = ground && foot <= *ground + kGroundTolerance;
  if (grounded_) {
    // The correction works both ways: a foot at -0.2 over ground at 0 is raised by 0.2, and one
    // within the tolerance above it is lowered onto it.
    shift.y += *ground - foot;
    verticalSpeed_ = 0.0f;
  }
  t.setPosition(t.position() + shift);
  return grounded_;
}

}  // namespace engine
