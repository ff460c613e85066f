#pragma once
// Screen points and UI rectangles. A camera of none stands for a screen-overlay canvas, whose
// world units are screen pixels: its "ray" runs straight into the screen along +z.
//
// Screen points are pixels from the lower-left corner of the screen (the camera's target).

#include <optional>

#include "engine/math.h"
#include "engine/raycast.h"

namespace engine::render {
class Camera;
}

namespace engine::ui {

class RectTransform;

// The ray through a screen point: the camera's, or along +z from far in front of an overlay.
Ray screenPointToRay(const render::Camera* camera, Vec2 screenPoint);
// Where a world point shows on the screen: through the camera, or its x and y for an overlay.
Vec2 worldToScreenPoint(const render::Camera* camera, Vec3 worldPoint);

// Where the ray through `screenPoint` meets the plane of `rect` (through its pivot, facing
// along its forward axis), in world space. None when the ray runs parallel to the plane or the
// plane lies behind the ray's start. The point need not lie inside the rectangle.
std::optional<Vec3> screenPointToWorldPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                       const render::Camera* camera);
// The same point in the rectangle's local units (pivot at the origin, as rect() is).
std::optional<Vec2> screenPointToLocalPointInRectangle(const RectTransform& rect, Vec2 screenPoint,
                                                       const render::Camera* camera);
// Whether that point lies inside the rectangle (edges included).
bool rectangleContainsScreenPoint(const RectTransform& rect, Vec2 screenPoint,
                                  const render::Camera* camera);

}  // namespace engine::ui
