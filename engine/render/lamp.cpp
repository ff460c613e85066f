/*
 * Computes how strongly a lamp reaches a point: a distance fade, multiplied for spot lamps by a
 * soft cone edge.
 */
#include "engine/render/lamp.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"

namespace engine::render {

float lampFalloff(float distance, float range) {
  // The negated tests also send a NaN distance or range to 0, and a zero range returns before the
  // division.
  if (!(range > 0.0f) || !(distance < range)) return 0.0f;
  // At half the range q is 0.25, giving 0.9375² / 7.25, about 0.12.
  const float q = (distance / range) * (distance / range);
  const float window = 1.0f - q * q;
  return window * window / (1.0f + 25.0f * q);
}

float Lamp::attenuationAt(Vec3 worldPoint) const {
  if (kind == LampKind::Directional) return 1.0f;
  const Vec3 toPoint = worldPoint - transform().position();
  const float distance = glm::length(toPoint);
  float strength = lampFalloff(distance, range);
  if (kind == LampKind::Spot && strength > 0.0f && distance > 0.0f) {
    const float half = std::clamp(spotAngle, 1.0f, 179.0f) * 0.5f * kDegToRad;
    const float edge = std::cos(half);
    // The fade starts at 80% of the half angle: a 30 degree cone is full to 12 degrees and dark at
    // 15.
    const float inner = std::cos(half * 0.8f);
    const float along = glm::dot(toPoint / distance, transform().forward());
    const float t = std::clamp((along - edge) / (inner - edge), 0.0f, 1.0f);
    strength *= t * t * (3.0f - 2.0f * t);
  }
  return strength;
}

}  // namespace engine::render
