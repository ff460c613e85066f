/*
 * Turns box and sphere components into world-space shapes and answers two questions about them:
 * where a ray first enters, and whether two shapes touch. Each query builds the shape from the
 * current transform, so nothing is cached between moves. Ray tests pick a box or sphere routine
 * and wrap its distance and normal into a hit, while overlap tests choose a routine by the pair of
 * kinds. Shapes with non-finite values are rejected before any of that arithmetic. Enabling and
 * disabling only add the collider to or remove it from the world's physics.
 */
#include "engine/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/world.h"

namespace engine {

namespace {

using Shape = Collider::WorldShape;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite(const Shape& s) {
  return finite(s.center) && finite(s.halfExtents) && std::isfinite(s.radius) &&
         std::isfinite(s.rotation.w) && finite(Vec3(s.rotation.x, s.rotation.y, s.rotation.z));
}

float largestMagnitude(Vec3 v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

struct Surface {
  float distance;
  Vec3 normal;
};

// Slabs in the box's own frame; the face whose slab the ray enters last is the one it hits.
std::optional<Surface> rayBox(const Ray& ray, const Shape& box, float maxDistance) {
  // The conjugate undoes the rotation only for a unit quaternion, which the box's world shape
  // ensures by normalising.
  const Quat toLocal = glm::conjugate(box.rotation);
  const Vec3 origin = toLocal * (ray.origin - box.center);
  const Vec3 direction = toLocal * ray.direction;
  float enter = -kInfiniteDistance;
  float exit = kInfiniteDistance;
  int enterAxis = -1;
  for (int i = 0; i < 3; ++i) {
    const float h = box.halfExtents[i];
    // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
    // them, and otherwise the axis sets no limit. This also avoids dividing by almost zero.
    if (std::abs(direction[i]) < 1e-9f) {
      if (std::abs(origin[i]) > h) return std::nullopt;
      continue;
    }
    // With half extent 1, origin -5 and direction 1, the ray is between the two faces from
    // distance 4 to 6. A negative direction gives the pair in reverse, hence the swap.
    float near = (-h - origin[i]) / direction[i];
    float far = (h - origin[i]) / direction[i];
    if (near > far) std::swap(near, far);
    if (near > enter) {
      enter = near;
      enterAxis = i;
    }
    exit = std::min(exit, far);
  }
  // A negative entry means the origin is already inside (or the box lies behind the ray).
  if (enterAxis < 0 || !(enter <= exit) || !(enter >= 0.0f) || !(enter <= maxDistance))
    return std::nullopt;
  Vec3 localNormal{0.0f};
  // The face entered looks back against the ray, so its normal has the opposite sign to the
  // direction on that axis.
  localNormal[enterAxis] = direction[enterAxis] > 0.0f ? -1.0f : 1.0f;
  return Surface{enter, box.rotation * localNormal};
}

std::optional<Surface> raySphere(const Ray& ray, const Shape& sphere, float maxDistance) {
  const Vec3 offset = ray.origin - sphere.center;
  const float r2 = sphere.radius * sphere.radius;
  // An origin inside the sphere, or a sphere behind the ray, has no surface facing the ray.
  if (glm::dot(offset, offset) < r2) return std::nullopt;
  const float along = glm::dot(offset, ray.direction);
  if (along > 0.0f) return std::nullopt;
  // Squared distance from the centre to the line, taken directly: b² - c loses digits far away.
  const Vec3 closest = offset - along * ray.direction;
  // This is the square of half the chord the ray cuts through the sphere. For radius 1 and a
  // centre 5 straight ahead it is 1, so the entry lies at 5 - 1 = 4. A negative value means the
  // line passes outside.
  const float inside = r2 - glm::dot(closest, closest);
  if (!(inside >= 0.0f)) return std::nullopt;
  // Rounding can put the entry just behind an origin that lies on the surface; the clamp keeps the
  // distance from going negative.
  const float t = std::max(0.0f, -along - std::sqrt(inside));
  if (!(t <= maxDistance)) return std::nullopt;
  const Vec3 point = ray.origin + t * ray.direction;
  // A sphere of radius zero has no direction from centre to surface, so the normal faces back
  // along the ray instead of dividing by zero.
  const Vec3 normal =
      sphere.radius > 0.0f ? (point - sphere.center) / sphere.radius : -ray.direction;
  return Surface{t, glm::normalize(normal)};
}

bool sphereSphere(const Shape& a, const Shape& b) {
  const Vec3 d = b.center - a.center;
  const float reach = a.radius + b.radius;
  return glm::dot(d, d) <= reach * reach;
}

bool sphereBox(const Shape& sphere, const Shape& box) {
  const Vec3 local = glm::conjugate(box.rotation) * (sphere.center - box.center);
  // Clamping gives the point of the box closest to the sphere's centre. A centre inside the box is
  // its own closest point, so the distance is zero and the shapes overlap.
  const Vec3 nearest = glm::clamp(local, -box.halfExtents, box.halfExtents);
  const Vec3 d = local - nearest;
  return glm::dot(d, d) <= sphere.radius * sphere.radius;
}

// Separating axes of two oriented boxes: the three face normals of each and the nine cross
// products of their edges. The boxes overlap when no axis separates their projections.
bool boxBox(const Shape& a, const Shape& b) {
  const glm::mat3 axesA = glm::mat3_cast(a.rotation);
  const glm::mat3 axesB = glm::mat3_cast(b.rotation);
  const Vec3& ea = a.halfExtents;
  const Vec3& eb = b.halfExtents;
  float r[3][3];
  float absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Entry i, j is the cosine between axis i of the first box and axis j of the second, which
      // expresses the second box in the first one's frame.
      r[i][j] = glm::dot(axesA[i], axesB[j]);
      // The small addition keeps near-parallel edges, whose cross product is almost zero, from
      // reporting a separation that is only rounding.
      absR[i][j] = std::abs(r[i][j]) + 1e-6f;
    }
  const Vec3 between = b.center - a.center;
  const Vec3 t{glm::dot(between, axesA[0]), glm::dot(between, axesA[1]),
               glm::dot(between, axesA[2])};

  for (int i = 0; i < 3; ++i) {
    // The second box's half width projected on this axis. For aligned boxes of half extent 1 it is
    // just over 1, so centres 3 apart along the axis are separated, since 3 exceeds about 2.
    const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::abs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    const float distance = std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]);
    if (distance > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3;
    const int i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3;
      const int j2 = (j + 2) % 3;
      // The axis here is the cross product of edge i of the first box and edge j of the second. It
      // is perpendicular to both edges, so only the other two extents of each box contribute.
      const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      const float distance = std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]);
      if (distance > ra + rb) return false;
    }
  }
  return true;
}

}  // namespace

bool Collider::WorldShape::overlaps(const WorldShape& other) const {
  // Comparisons with NaN are false, so without this check the box test would find no separating
  // axis and report an overlap.
  if (!finite(*this) || !finite(other)) return false;
  const bool sphere = kind == Kind::Sphere;
  const bool otherSphere = other.kind == Kind::Sphere;
  if (sphere && otherSphere) return sphereSphere(*this, other);
  if (sphere) return sphereBox(*this, other);
  if (otherSphere) return sphereBox(other, *this);
  return boxBox(*this, other);
}

std::optional<RaycastHit> Collider::raycast(const Ray& ray, float maxDistance) const {
  // The ray is checked before the collider's state, so a bad ray is refused even on a disabled
  // collider.
  auto unitRay = detail::checkedRay(ray, maxDistance, "Collider.raycast");
  if (!unitRay || !isActiveAndEnabled()) return std::nullopt;
  return intersect(*unitRay, maxDistance);
}

// Does not look at whether the collider is enabled; the caller must have settled that.
std::optional<RaycastHit> Collider::intersect(const Ray& unitRay, float maxDistance) const {
  const WorldShape shape = worldShape();
  if (!finite(shape)) return std::nullopt;
  const std::optional<Surface> surface = shape.kind == WorldShape::Kind::Box
                                             ? rayBox(unitRay, shape, maxDistance)
                                             : raySphere(unitRay, shape, maxDistance);
  if (!surface) return std::nullopt;
  RaycastHit hit;
  hit.point = unitRay.origin + surface->distance * unitRay.direction;
  hit.normal = surface->normal;
  hit.distance = surface->distance;
  hit.collider = Ref<Collider>(const_cast<Collider*>(this));
  hit.object = Ref<Object>(&object());
  return hit;
}

void Collider::onEnable() { world().physics().add(*this); }

void Collider::onDisable() { world().physics().remove(*this); }

Collider::WorldShape BoxCollider::worldShape() const {
  const Transform& t = transform();
  WorldShape shape;
  shape.kind = WorldShape::Kind::Box;
  shape.center = t.transformPoint(center);
  shape.rotation = glm::normalize(t.rotation());
  // Scale and size multiply per axis, and the magnitude is taken afterwards so mirrored objects
  // keep positive extents: scale -2 with size 3 gives 3.
  shape.halfExtents = glm::abs(t.lossyScale() * size) * 0.5f;
  return shape;
}

Collider::WorldShape SphereCollider::worldShape() const {
  const Transform& t = transform();
  WorldShape shape;
  shape.kind = WorldShape::Kind::Sphere;
  shape.center = t.transformPoint(center);
  // With radius 0.5 and lossy scale (1, -3, 2) the world radius is 1.5.
  shape.radius = std::abs(radius) * largestMagnitude(t.lossyScale());
  return shape;
}

}  // namespace engine
