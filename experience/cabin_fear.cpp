/*
 * Turns the lag between a lamp's colour and its smoothed copy into an offset from a stored rest
 * pose.
 */
#include "experience/cabin_fear.h"

#include <algorithm>
#include <cmath>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/world.h"

namespace {

// World units of displacement per unit of colour change and of Fear.
constexpr float kPositionShake = 0.01f;
constexpr float kRotationShake = 2.0f * 0.5f;
// The three axes shake out of step.
constexpr float kPhaseY = 0.52f;
// Whole seconds: z shares x's 2 Hz wave and pulse, and only the 0.7 Hz wave differs.
constexpr float kPhaseZ = 11.0f;

}  // namespace

// The pulse is above zero only within about 0.2 s of a whole second; Fear(0) is 1.
float CabinFear::Fear(float t) {
  const float w = 2.0f * engine::kPiF * t;
  const float half = std::sin(0.5f * w);
  return std::sin(2.0f * w) + std::sin(0.7f * w) +
         std::max(0.0f, 3.0f * (1.0f - half * half) - 2.0f);
}

// Starting `lastC` at the lamp's colour makes the first difference zero, so nothing shakes at
// start.
void CabinFear::onStart() {
  initPos = transform().position();
  initRot = transform().localEulerAngles();
  lastC = l->color;
}

// `d` is taken before `lastC` moves; black to white gives 3, so 0.03 Fear units and 3 Fear
// degrees. Offsetting from the rest pose keeps shakes from adding up.
void CabinFear::onUpdate() {
  const float now = static_cast<float>(world().time().time());
  const engine::Color c = l->color;
  const float d = std::abs(lastC.r - c.r) + std::abs(lastC.g - c.g) + std::abs(lastC.b - c.b);
  lastC = engine::lerp(lastC, c, world().time().deltaTime());
  const engine::Vec3 fear{Fear(now), Fear(now + kPhaseY), Fear(now + kPhaseZ)};
  transform().setPosition(initPos + (kPositionShake * d) * fear);
  transform().setLocalEulerAngles(initRot + (kRotationShake * d) * fear);
}

void CabinFear::remapReferences(const engine::ReferenceMap& map) { map.remap(l); }
