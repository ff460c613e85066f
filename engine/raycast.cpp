/*
 * Checks a ray before a ray test uses it and gives back a copy with a unit direction. The first
 * check that fails sets the one reason that is logged, and later checks are skipped. An infinite
 * maximum distance passes.
 */
#include "engine/raycast.h"

#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine::detail {

namespace {

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::optional<Ray> checkedRay(const Ray& ray, float maxDistance, std::string_view caller) {
  const char* problem = nullptr;
  if (!finite(ray.origin))
    problem = "the ray's origin is not finite";
  else if (!finite(ray.direction))
    problem = "the ray's direction is not finite";
  else if (std::isnan(maxDistance) || maxDistance < 0.0f)
    problem = "the maximum distance is negative or not a number";
  const float length = problem ? 0.0f : glm::length(ray.direction);
  // Lengths this short lose the direction to rounding; they count as zero.
  if (!problem && !(length > 1e-12f)) problem = "the ray's direction is zero";
  // Finite components can still overflow when squared: (1e30, 0, 0) has an infinite length, and
  // dividing by it would leave a zero direction.
  if (!problem && !std::isfinite(length)) problem = "the ray's direction is too long to normalise";
  if (problem) {
    log::error(std::string(caller) + ": " + problem + "; nothing is hit");
    return std::nullopt;
  }
  return Ray{ray.origin, ray.direction / length};
}

}  // namespace engine::detail
