#pragma once
// Rays and what a ray test reports. Ray tests may run in any phase of the frame; they see the
// colliders where their transforms put them at the moment of the call.

#include <limits>
#include <optional>
#include <string_view>

#include "engine/math.h"
#include "engine/ref.h"

namespace engine {

class Collider;
class Object;

inline constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// A half-line in world space. The direction need not have unit length: every test normalises
// it, so distances come out in world units. A zero or non-finite direction, or a non-finite
// origin, is refused by every test with one error line and no hit.
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{axis::kForward};
};

// Whether a ray test hits trigger colliders as well as solid ones.
enum class TriggerHits { Include, Ignore };

struct RaycastHit {
  // Where the ray meets the surface, in world space.
  Vec3 point{0.0f};
  // The outward unit normal of the surface at `point`, in world space.
  Vec3 normal{0.0f};
  // From the ray's origin to `point`, in world units.
  float distance = 0.0f;
  Ref<Collider> collider;
  // The collider's object: its name, tag, layer and transform.
  Ref<Object> object;
};

namespace detail {

// `ray` with a unit direction, or none after one error line that names `caller`: for a zero or
// non-finite direction, a non-finite origin, or a maximum distance that is negative or NaN.
std::optional<Ray> checkedRay(const Ray& ray, float maxDistance, std::string_view caller);

}  // namespace detail

}  // namespace engine
