/*
 * Converts between screen pixels and UI rectangles by sending a ray through the pixel and cutting
 * it with the rectangle's plane. The functions build on one another: the containment test asks for
 * the local point, which asks for the world point, which asks for the ray. A miss at the plane
 * therefore comes back as an empty optional or as false.
 */
#include "engine/ui/rect_transform_utility.h"

#include <cmath>

#include "engine/render/camera.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// Where overlay rays start: far enough in front that any overlay element lies ahead of them.
constexpr float kOverlayRayStart = -10000.0f;
// Rays closer to the plane than this (cosine of the angle to its normal) count as parallel.
constexpr float kParallelCosine = 1e-6f;

}  // namespace

Ray screenPointToRay(const render::Camera* camera, Vec2 screenPoint) {
  if (camera) return camera->screenPointToRay(Vec3(screenPoint, 0.0f));
  return Ray{Vec3(screenPoint, kOverlayRayStart), axis::kForward};
}

Vec2 worldToScreenPoint(const render::Camera* camera, Vec3 worldPoint) {
  if (camera) return Vec2(camera->worldToScreenPoint(worldPoint));
  return Vec2(worldPoint);
}

std::optional<Vec3> screenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                       const render::Camera* camera) {
  // The plane is read from the transform below, so the layout is brought up to date first.
  rect.updateLayout();
  const Ray ray = screenPointToRay(camera, screenPoint);
  const Vec3 direction = glm::normalize(ray.direction);
  const Transform& t = rect.transform();
  const Vec3 normal = t.forward();
  const float facing = glm::dot(normal, direction);
  // A zero-length ray direction normalizes to NaN, and NaN compares false with the threshold, so
  // finiteness needs its own test.
  if (!std::isfinite(facing) || std::abs(facing) < kParallelCosine) return std::nullopt;
  // For an overlay rectangle at z = 0 facing +z, the dot product is 10000 and facing is 1, so the
  // hit lies 10000 along the ray, back at z = 0.
  const float distance = glm::dot(normal, t.position() - ray.origin) / facing;
  // The negated comparison also rejects a NaN distance.
  if (!(distance >= 0.0f)) return std::nullopt;
  return ray.origin + direction * distance;
}

std::optional<Vec2> screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                       const render::Camera* camera) {
  const auto world = screenPointToWorldPointInRectangle(rect, screenPoint, camera);
  if (!world) return std::nullopt;
  return Vec2(rect.transform().inverseTransformPoint(*world));
}

bool rectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint,
                                  const render::Camera* camera) {
  const auto local = screenPointToLocalPointInRectangle(rect, screenPoint, camera);
  return local && rect.rect().contains(*local);
}

}  // namespace engine::ui
