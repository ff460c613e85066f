#pragma once
// A lamp: a light source that lights the objects drawn with a lit shader. Each object is lit by
// up to 8 lamps (the ones that reach it most strongly, directional ones first) plus the
// renderer's ambient light. A lamp shines while it is enabled and its object is active. Plain
// data; lamp scripts colour and pulse lamps with no graphics device.
//
// Geometry: a point lamp shines from its object's position in all directions; a spot lamp from
// there along its object's forward axis, within a cone; a directional lamp along its forward
// axis from infinitely far, with no fall-off.

#include "engine/component.h"
#include "engine/layers.h"
#include "engine/math.h"
#include "engine/render/color.h"

namespace engine::render {

// The numbers are those of the system's light types.
enum class LampKind { Spot = 0, Directional = 1, Point = 2 };

class Lamp final : public ComponentBase<Lamp> {
 public:
  LampKind kind = LampKind::Point;
  // Red, green and blue 0 .. 1 (alpha is not used); what the lamp tints the room with.
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  // Multiplies the colour; 0 or below gives no light.
  float intensity = 1.0f;
  // Point and spot lamps: the distance in world units at which their light has faded to 0.
  float range = 10.0f;
  // Spot lamps: the full angle of the cone in degrees, 1 .. 179.
  float spotAngle = 30.0f;
  // The layers of the objects this lamp lights.
  LayerMask cullingMask = kEverything;

  // How strongly the lamp lights a point, 0 .. 1, before the angle of the surface counts:
  // 1 for a directional lamp; for point and spot lamps a fall-off with distance that is 1 at
  // the lamp and reaches 0 at `range`, and for spot lamps a soft edge at the cone. The lit
  // shader computes the same per pixel.
  float attenuationAt(Vec3 worldPoint) const;
};

// The fall-off with distance shared by the renderer and the lit shader: 1 / (1 + 25 q) times
// (1 - q²)², with q = (distance / range)², 0 from `range` on.
float lampFalloff(float distance, float range);

}  // namespace engine::render
