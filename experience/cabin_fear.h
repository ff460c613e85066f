#pragma once
// CabinFear: shakes the cabin when the light changes abruptly. Every frame it measures how far
// the watched lamp's colour `l` is from `lastC`, its smoothed colour (d, the sum of the red,
// green and blue differences), lets `lastC` follow the lamp by the factor frame time, and places
// the object at its initial world position plus 0.01 d Fear per axis and at its initial local
// Euler angles plus d Fear degrees per axis, with Fear taken at T, T + 0.52 and T + 11 (T the
// game clock). A steady lamp leaves the object exactly where it started; a jump shakes it and
// it settles over about a second as `lastC` catches up.

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/render/lamp.h"

class CabinFear final : public engine::ComponentBase<CabinFear> {
 public:
  engine::Ref<engine::render::Lamp> l;
  // The lamp's colour, smoothed.
  engine::Color lastC{0.0f};
  // World position and local Euler angles (degrees) when first active.
  engine::Vec3 initPos{0.0f};
  engine::Vec3 initRot{0.0f};

  // The shake: sin(2w) + sin(0.7w) + max(0, 3 (1 - sin^2(0.5w)) - 2), w = 2 pi t, t in seconds.
  // Waves of 2 and 0.7 cycles per second and a pulse up to 1 around every whole second.
  static float Fear(float t);

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onUpdate() override;
};
