/*
 * Answers ray tests for one world and runs its step over lists of raw collider and body pointers.
 * A step moves the bodies, collects this step's overlaps in nextPairs_, compares them with pairs_
 * to send exits and then enters, and swaps the two lists. Hooks called on the way may disable or
 * destroy colliders, so while stepping_ is set remove() blanks entries in place and compact()
 * sweeps them out at the end. Every loop over these lists must therefore skip nulls and ended
 * pairs.
 */
#include "engine/physics.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/rigid_body.h"
#include "engine/type_name.h"
#include "engine/world.h"

namespace engine {

namespace {

// The layer is read from the object at each test, so a layer change takes effect at the next ray.
bool takesHits(const Collider& c, LayerMask layers, TriggerHits triggers) {
  if (c.isTrigger && triggers == TriggerHits::Ignore) return false;
  return (layerBit(c.object().layer()) & layers) != 0;
}

}  // namespace

Physics::Physics() {
  // Starting capacities, not limits: a larger scene grows the vectors once and they keep that
  // room.
  colliders_.reserve(64);
  bodies_.reserve(16);
  pairs_.reserve(32);
  nextPairs_.reserve(32);
  shapes_.reserve(64);
  receivers_.reserve(16);
}

Physics::~Physics() = default;

void Physics::setGravity(Vec3 gravity) {
  // One bad component refuses the whole vector, so gravity is never changed in part.
  if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z)) {
    log::error("Physics.setGravity: the gravity is not finite; it stays as it was");
    return;
  }
  gravity_ = gravity;
}

void Physics::setGroundHeight(std::optional<float> height) {
  // An empty optional passes this check and takes the floor away.
  if (height && !std::isfinite(*height)) {
    log::error("Physics.setGroundHeight: the height is not finite; it stays as it was");
    return;
  }
  groundHeight_ = height;
}

// The caller must not add a collider that is already held: it would be hit twice by raycastAll().
void Physics::add(Collider& collider) { colliders_.push_back(&collider); }

void Physics::add(RigidBody& body) { bodies_.push_back(&body); }

void Physics::remove(Collider& collider) {
  // Both lists are cleared because a hook can remove a collider while notify() walks either one. A
  // blanked pair counts as ended, which is why no exit is sent for it.
  for (auto* list : {&pairs_, &nextPairs_})
    for (Pair& p : *list)
      if (p.first == &collider || p.second == &collider) p = Pair{};
  // Nulling instead of erasing keeps the indices that a running step holds. The cast gives both
  // values the one type std::replace needs.
  std::replace(colliders_.begin(), colliders_.end(), &collider, static_cast<Collider*>(nullptr));
  if (!stepping_) compact();
}

void Physics::remove(RigidBody& body) {
  // The entry stays in place as a null so that the integration loop in step() can go on if a body
  // leaves during it.
  std::replace(bodies_.begin(), bodies_.end(), &body, static_cast<RigidBody*>(nullptr));
  if (!stepping_) compact();
}

void Physics::compact() {
  // std::erase keeps the order of what remains, and with it the registration order that decides
  // ties and notifications.
  std::erase(colliders_, nullptr);
  std::erase(bodies_, nullptr);
  std::erase_if(pairs_, [](const Pair& p) { return p.ended(); });
  std::erase_if(nextPairs_, [](const Pair& p) { return p.ended(); });
}

std::optional<RaycastHit> Physics::raycast(const Ray& ray, float maxDistance, LayerMask layers,
                                           TriggerHits triggers) const {
  auto unitRay = detail::checkedRay(ray, maxDistance, "Physics.raycast");
  if (!unitRay) return std::nullopt;
  return nearestHit(*unitRay, maxDistance, layers, triggers, nullptr);
}

std::optional<RaycastHit> Physics::nearestHit(const Ray& unitRay, float maxDistance,
                                              LayerMask layers, TriggerHits triggers,
                                              const Transform* ignored) const {
  std::optional<RaycastHit> nearest;
  for (Collider* c : colliders_) {
    if (!c || !takesHits(*c, layers, triggers)) continue;
    // `ignored` is null for plain ray tests, which then leave out nothing.
    if (ignored && c->transform().isChildOf(*ignored)) continue;
    auto hit = c->intersect(unitRay, maxDistance);
    // Strictly less, so a tie stays with the collider registered first: of distances 5, 3, 3 the
    // second entry wins.
    if (hit && (!nearest || hit->distance < nearest->distance)) nearest = std::move(hit);
  }
  return nearest;
}

std::size_t Physics::raycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                                LayerMask layers, TriggerHits triggers) const {
  // Cleared before the ray is checked, so a refused ray leaves an empty list and not the hits of
  // the last call.
  hits.clear();
  auto unitRay = detail::checkedRay(ray, maxDistance, "Physics.raycastAll");
  if (!unitRay) return 0;
  for (Collider* c : colliders_) {
    if (!c || !takesHits(*c, layers, triggers)) continue;
    auto hit = c->intersect(*unitRay, maxDistance);
    if (!hit) continue;
    // Insertion keeps equal distances in registration order and, unlike a stable sort, needs
    // no buffer of its own.
    hits.push_back(std::move(*hit));
    // The new hit moves forward past larger distances only: with 2, 5 in the list, a new 3 swaps
    // with 5 and stops behind 2.
    for (std::size_t i = hits.size() - 1; i > 0 && hits[i - 1].distance > hits[i].distance; --i)
      std::swap(hits[i - 1], hits[i]);
  }
  return hits.size();
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance, LayerMask layers,
                                            TriggerHits triggers) const {
  std::vector<RaycastHit> hits;
  raycastAll(ray, hits, maxDistance, layers, triggers);
  return hits;
}

void Physics::step(World& world) {
  stepping_ = true;
  // Whatever happens inside, the step ends with its leavers swept out.
  struct EndOfStep {
    Physics& physics;
    ~EndOfStep() {
      physics.stepping_ = false;
      physics.compact();
    }
  } endOfStep{*this};

  const float dt = world.time().deltaTime();
  // With dt at zero the bodies rest, but the trigger pass below still runs, so colliders moved by
  // other means are noticed.
  if (dt > 0.0f)
    for (RigidBody* body : bodies_)
      if (body) body->integrate(dt, gravity_);

  // Runs after the bodies have moved, so the pairs reflect this frame's positions.
  findOverlaps();
  // Hooks may add colliders or pairs may end while these run; indices stay valid because a
  // step only ever turns entries into ended ones, never removes them.
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    // Pair equality depends on the order of its two colliders. That works because findOverlaps()
    // puts the earlier registered one first, and a collider that registers anew has had its old
    // pairs blanked.
    const Pair p = pairs_[i];
    if (!p.ended() && std::find(nextPairs_.begin(), nextPairs_.end(), p) == nextPairs_.end())
      notify(pairs_, i, false);
  }
  for (std::size_t i = 0; i < nextPairs_.size(); ++i) {
    // With AB and BC in pairs_ and AB and AC in nextPairs_, the loop above sends the exit of BC
    // and this one the enter of AC; AB stays quiet.
    const Pair p = nextPairs_[i];
    if (!p.ended() && std::find(pairs_.begin(), pairs_.end(), p) == pairs_.end())
      notify(nextPairs_, i, true);
  }
  // Swapping keeps the capacity of both vectors for the next step.
  std::swap(pairs_, nextPairs_);
  nextPairs_.clear();
  receivers_.clear();
}

void Physics::findOverlaps() {
  nextPairs_.clear();
  shapes_.clear();
  // A null collider still gets an empty shape, so that shapes_[i] always belongs to colliders_[i].
  for (Collider* c : colliders_) shapes_.push_back(c ? c->worldShape() : Collider::WorldShape{});
  const std::size_t n = colliders_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Collider* a = colliders_[i];
    if (!a) continue;
    // Starting at i + 1 visits each pair once and never tests a collider against itself.
    for (std::size_t j = i + 1; j < n; ++j) {
      Collider* b = colliders_[j];
      // The cheap tests come before the shape test; two solid colliders are never compared.
      if (!b || (!a->isTrigger && !b->isTrigger)) continue;
      if (&a->object() == &b->object()) continue;
      if (shapes_[i].overlaps(shapes_[j])) nextPairs_.push_back({a, b});
    }
  }
}

// The hook's name is only built when it fails, so a step with notifications allocates nothing.
void Physics::callTriggerHook(Component& c, Collider& other, bool enter) {
  // Exceptions end here, so one failing hook does not keep the remaining receivers from being
  // called.
  try {
    if (enter)
      c.onTriggerEnter(other);
    else
      c.onTriggerExit(other);
  } catch (const std::exception& e) {
    logStepFailure(typeName(c) + (enter ? ".onTriggerEnter" : ".onTriggerExit"), e);
  } catch (...) {
    logStepFailure(typeName(c) + (enter ? ".onTriggerEnter" : ".onTriggerExit"));
  }
}

void Physics::notify(std::vector<Pair>& pairs, std::size_t index, bool enter) {
  for (int side = 0; side < 2; ++side) {
    // Side 0 tells the first collider's object about the second, side 1 the reverse. The pair is
    // read again for each side because hooks of side 0 may have ended it.
    if (pairs[index].ended()) return;
    Collider& self = side == 0 ? *pairs[index].first : *pairs[index].second;
    Collider& other = side == 0 ? *pairs[index].second : *pairs[index].first;
    // A hook may add components to the object; the list is taken before the first call.
    receivers_.clear();
    for (const auto& c : self.object().components()) receivers_.emplace_back(c.get());
    for (const Ref<Component>& ref : receivers_) {
      // A hook that disables, deactivates or destroys either collider ends the pair here.
      if (pairs[index].ended()) return;
      // The receiver list holds Refs, not raw pointers, because an earlier hook may have destroyed
      // a component in it.
      Component* c = ref.get();
      if (c && c->created_ && c->isActiveAndEnabled()) callTriggerHook(*c, other, enter);
    }
  }
}

}  // namespace engine
