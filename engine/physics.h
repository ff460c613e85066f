#pragma once
// The physics of one world: the colliders and rigid bodies taking part, ray tests against them,
// and the step that the frame loop runs once per frame in the Physics phase (after Start, before
// Update): rigid bodies move, then trigger enter / exit notifications go out.
//
// What it does not do: solid colliders never push each other or stop a rigid body, and there
// are no collision callbacks. The scenes need ray tests, triggers, falling and thrown bodies and
// a walking character; nothing more.
//
// Colliders and rigid bodies register themselves from their enable hooks and leave from their
// disable hooks (which also run when they are destroyed), so Physics only ever holds colliders
// and bodies that take part. Scenes are small (tens of colliders): every test is a plain pass
// over all of them, and in the steady state neither the step nor a ray test allocates.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/collider.h"
#include "engine/layers.h"
#include "engine/math.h"
#include "engine/raycast.h"
#include "engine/ref.h"

namespace engine {

class CharacterController;
class Component;
class RigidBody;
class Transform;
class World;

// World units per second squared.
inline constexpr Vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};

class Physics {
 public:
  Physics();
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // World units per second squared; pulls rigid bodies that use gravity and character
  // controllers in simpleMove. A non-finite value is refused with an error and the old one stays.
  Vec3 gravity() const { return gravity_; }
  void setGravity(Vec3 gravity);

  // An endless horizontal floor at this height that character controllers stand on, in addition
  // to the solid colliders below them. None by default: a world has only the floors it builds.
  std::optional<float> groundHeight() const { return groundHeight_; }
  void setGroundHeight(std::optional<float> height);

  // Ray tests against every collider taking part whose object's layer is in `layers`. Triggers
  // are hit too unless `triggers` is TriggerHits::Ignore. A ray that starts inside a collider
  // does not hit that collider (see Collider::raycast). `maxDistance` is in world units; a hit
  // exactly at it counts. A refused ray (see engine/raycast.h) logs one error line and hits
  // nothing. "Registration order" below is the order in which colliders last began to take
  // part: one that is disabled and enabled again moves to the end.
  //
  // The nearest hit; of hits at the same distance, the collider registered first.
  std::optional<RaycastHit> raycast(const Ray& ray, float maxDistance = kInfiniteDistance,
                                    LayerMask layers = kDefaultRaycastLayers,
                                    TriggerHits triggers = TriggerHits::Include) const;
  // Every hit, one per collider, nearest first (same distance: in registration order), written
  // over the contents of `hits`; returns their number. Keep `hits` from frame to frame and a cast
  // allocates nothing once the vector has grown to the largest number of hits.
  std::size_t raycastAll(const Ray& ray, std::vector<RaycastHit>& hits,
                         float maxDistance = kInfiniteDistance,
                         LayerMask layers = kDefaultRaycastLayers,
                         TriggerHits triggers = TriggerHits::Include) const;
  std::vector<RaycastHit> raycastAll(const Ray& ray, float maxDistance = kInfiniteDistance,
                                     LayerMask layers = kDefaultRaycastLayers,
                                     TriggerHits triggers = TriggerHits::Include) const;

  // The Physics phase of a frame; the frame loop calls it, nothing else should. With the frame
  // time dt (scaled; a paused clock moves nothing):
  //  1. Rigid bodies, in registration order, by semi-implicit Euler (engine/rigid_body.h).
  //  2. Triggers. A pair overlaps when the two colliders belong to different objects, at least
  //     one is a trigger, and their shapes touch or intersect; no rigid body is needed. Against
  //     the pairs of the previous step: each pair that has stopped overlapping (or lost its
  //     trigger) gets onTriggerExit, then each new pair gets onTriggerEnter, exactly once, in
  //     registration order of the pair's colliders. A pair notifies every enabled component on
  //     the first collider's object (told the second collider), then every one on the second's
  //     (told the first); components that are disabled or on an inactive object are skipped.
  // A collider that stops taking part (disabled, object deactivated, destroyed) ends its pairs
  // at once and silently: no exit is sent, and nothing is called for those pairs from then on,
  // also within the current step. Enabled again while still overlapping, it enters afresh on the
  // next step. A hook that throws is logged and the step goes on.
  void step(World& world);

 private:
  friend class CharacterController;
  friend class Collider;
  friend class RigidBody;

  struct Pair {
    Collider* first = nullptr;
    Collider* second = nullptr;
    bool ended() const { return first == nullptr; }
    friend bool operator==(const Pair&, const Pair&) = default;
  };

  void add(Collider& collider);
  void remove(Collider& collider);
  void add(RigidBody& body);
  void remove(RigidBody& body);
  // The nearest hit, leaving out the colliders of `ignored` and its descendants.
  std::optional<RaycastHit> nearestHit(const Ray& unitRay, float maxDistance, LayerMask layers,
                                       TriggerHits triggers, const Transform* ignored) const;
  void findOverlaps();
  void notify(std::vector<Pair>& pairs, std::size_t index, bool enter);
  static void callTriggerHook(Component& component, Collider& other, bool enter);
  void compact();

  Vec3 gravity_ = kDefaultGravity;
  std::optional<float> groundHeight_;
  // In registration order. While a step runs, leaving ones turn into nulls, swept at its end.
  std::vector<Collider*> colliders_;
  std::vector<RigidBody*> bodies_;
  // Overlapping at the end of the previous step, and the ones this step finds.
  std::vector<Pair> pairs_;
  std::vector<Pair> nextPairs_;
  // The colliders' world shapes for this step's pair tests, by index into colliders_.
  std::vector<Collider::WorldShape> shapes_;
  std::vector<Ref<Component>> receivers_;
  bool stepping_ = false;
};

}  // namespace engine
