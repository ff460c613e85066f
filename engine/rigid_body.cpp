/*
 * Steps a body's velocity, position and rotation, and registers it with its world's physics while
 * it is enabled. addForce either changes the velocity at once or adds to a sum that integrate uses
 * up.
 */
#include "engine/rigid_body.h"

#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Velocities and the pending force are left to their initialisers. A new setting must be listed
// here, or copies get its default.
RigidBody::RigidBody(const RigidBody& other)
    : ComponentBase(other),
      useGravity(other.useGravity),
      isKinematic(other.isKinematic),
      freezeRotation(other.freezeRotation),
      mass_(other.mass_) {}

void RigidBody::setMass(float mass) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    log::error("RigidBody.setMass: " + std::to_string(mass) +
               " is not a positive finite mass; it stays " + std::to_string(mass_));
    return;
  }
  mass_ = mass;
}

void RigidBody::addForce(Vec3 force, ForceMode mode) {
  if (!finite(force)) {
    log::error("RigidBody.addForce: the force is not finite; nothing changes");
    return;
  }
  if (isKinematic) return;
  switch (mode) {
    case ForceMode::Force:
      pendingForce_ += force;
      break;
    case ForceMode::Impulse:
      velocity += force / mass_;
      break;
    case ForceMode::VelocityChange:
      velocity += force;
      break;
  }
}

void RigidBody::onEnable() { world().physics().add(*this); }

void RigidBody::onDisable() { world().physics().remove(*this); }

void RigidBody::integrate(float dt, Vec3 gravity) {
  // Cleared before the kinematic check, so an old force cannot act once the body stops being
  // kinematic.
  const Vec3 force = pendingForce_;
  pendingForce_ = Vec3(0.0f);
  if (isKinematic) return;
  velocity += ((useGravity ? gravity : Vec3(0.0f)) + force / mass_) * dt;
  Transform& t = transform();
  t.setPosition(t.position() + velocity * dt);
  const float rate = glm::length(angularVelocity);
  // A zero rate has no axis to turn about.
  if (!freezeRotation && rate > 0.0f && std::isfinite(rate))
    t.setRotation(glm::normalize(angleAxis(rate * dt * kRadToDeg, angularVelocity) * t.rotation()));
}

}  // namespace engine
