#pragma once
// A body that the Physics phase moves: gravity, forces and impulses change its velocity, and
// the velocity moves its object's transform. Integration is semi-implicit Euler with the frame
// time dt (scaled): first v += (gravity + force / mass) * dt, then position += v * dt, and the
// rotation turns by angularVelocity * dt. There is no collision response: colliders never stop
// or push a body, so a falling body falls through floors. A body takes part while it is enabled
// and its object is active.

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

enum class ForceMode {
  // Newtons: summed until the next step, which applies force / mass for its frame time.
  Force,
  // Newton-seconds: the velocity changes by impulse / mass at once.
  Impulse,
  // World units per second: added to the velocity at once, whatever the mass.
  VelocityChange,
};

class RigidBody final : public ComponentBase<RigidBody> {
 public:
  RigidBody() = default;
  // A copy carries the settings; it starts at rest with no force pending.
  RigidBody(const RigidBody& other);

  // World units per second.
  Vec3 velocity{0.0f};
  // Radians per second about a world-space axis: the vector's direction is the axis, its length
  // the rate.
  Vec3 angularVelocity{0.0f};
  bool useGravity = true;
  // Kinematic bodies are placed by code only: the step leaves them where they are, and forces
  // and impulses given to them are ignored.
  bool isKinematic = false;
  // The step never turns the body (its angular velocity is then ignored); code still may.
  bool freezeRotation = false;

  // Kilograms, default 1. Zero, negative or non-finite masses are refused with an error line and
  // the old mass stays.
  float mass() const { return mass_; }
  void setMass(float mass);

  // A non-finite vector is refused with an error line and nothing changes.
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);

 protected:
  void onEnable() final;
  void onDisable() final;

 private:
  friend class Physics;

  void integrate(float dt, Vec3 gravity);

  float mass_ = 1.0f;
  Vec3 pendingForce_{0.0f};
};

}  // namespace engine
