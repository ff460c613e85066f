#pragma once
// Box and sphere colliders: the shapes that ray tests hit and that triggers overlap. A collider
// takes part only while it is enabled and its object is active in the hierarchy; then it is
// registered with its world's Physics (engine/physics.h), which drops it the moment it is
// disabled, deactivated or destroyed. Colliders never push each other: there is no collision
// response, only ray tests and trigger notifications.

#include <optional>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/raycast.h"

namespace engine {

class Collider : public Component {
 public:
  // The collider's shape in world space as its transform places it now.
  struct WorldShape {
    enum class Kind { Box, Sphere };
    Kind kind = Kind::Box;
    Vec3 center{0.0f};
    // Boxes only: the box's axes are this rotation's right, up and forward.
    Quat rotation = identityRotation();
    // Boxes only: half the edge lengths along the box's own axes, in world units.
    Vec3 halfExtents{0.0f};
    // Spheres only, in world units.
    float radius = 0.0f;

    // Whether the two solids share a point; touching counts. Boxes are tested as oriented
    // boxes on every separating axis. A shape with a non-finite value overlaps nothing.
    bool overlaps(const WorldShape& other) const;
  };

  // A trigger reports overlaps to the components of both objects (onTriggerEnter and
  // onTriggerExit, see Physics::step). Ray tests hit triggers unless they are told to ignore them.
  bool isTrigger = false;

  // This collider alone, as if no other collider existed: nothing between blocks the ray. None
  // when the ray misses, when the hit lies beyond `maxDistance` (world units), when the ray
  // starts inside the collider (its inside has no surface facing the ray), or when the collider
  // does not take part (disabled, or its object inactive). A refused ray (see engine/raycast.h)
  // logs one error line and gives none.
  std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfiniteDistance) const;

  virtual WorldShape worldShape() const = 0;

 protected:
  void onEnable() final;
  void onDisable() final;

 private:
  friend class Physics;

  // The ray test proper, for a ray already checked and normalised.
  std::optional<RaycastHit> intersect(const Ray& unitRay, float maxDistance) const;
};

// A box: oriented by its object's rotation and scaled by its lossy scale.
class BoxCollider final : public ComponentBase<BoxCollider, Collider> {
 public:
  // The box's middle, in the object's local units.
  Vec3 center{0.0f};
  // Edge lengths in the object's local units; negative values count as their magnitude.
  Vec3 size{1.0f};

  WorldShape worldShape() const override;
};

// A sphere: its radius scaled by the largest magnitude among the object's lossy-scale axes, so it
// stays round under uneven scale.
class SphereCollider final : public ComponentBase<SphereCollider, Collider> {
 public:
  // The sphere's middle, in the object's local units.
  Vec3 center{0.0f};
  // In the object's local units; a negative radius counts as its magnitude.
  float radius = 0.5f;

  WorldShape worldShape() const override;
};

}  // namespace engine
