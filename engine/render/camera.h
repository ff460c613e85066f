#pragma once
// A camera: where on its target it draws (a viewport in fractions of the target), in which order
// (depth), what it clears, which layers it sees, and its perspective. It is plain data with the
// math that goes with it, so logic runs and tests run without a graphics device; the Renderer
// (engine/render/renderer.h) draws every active camera each frame.
//
// Conventions: the engine's world is left-handed, y up, z forward, and a camera looks along its
// object's forward axis (+z), with its up axis up on the picture. Screen positions are pixels of
// the camera's target, origin at the lower-left corner, x right, y up (engine/render/pixel_rect.h);
// viewport positions are fractions 0 .. 1 of the camera's own pixel rectangle, origin lower-left.
// The camera object's scale never changes what the camera sees.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/layers.h"
#include "engine/math.h"
#include "engine/raycast.h"
#include "engine/render/color.h"
#include "engine/render/pixel_rect.h"

namespace engine {
class World;
}

namespace engine::render {

class RenderTarget;

// What a camera clears its viewport to before drawing; the numbers are those the system writes.
enum class ClearMode {
  // Colour to the renderer's sky colour, and depth.
  Skybox = 1,
  // Colour to the camera's background colour, and depth.
  SolidColor = 2,
  // Depth only: the camera draws over what earlier cameras left.
  DepthOnly = 3,
  // Nothing at all.
  Nothing = 4,
};

// A rectangle in fractions of the target, from its lower-left corner.
struct ViewportRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
  bool operator==(const ViewportRect&) const = default;
};

class Camera final : public ComponentBase<Camera> {
 public:
  Camera();
  // A copy has every setting (the target is shared, as copies of a camera share it) and a
  // creation order of its own.
  Camera(const Camera& other);

  // Parts outside 0 .. 1 are cut off at the target's edges.
  ViewportRect viewport;
  // Render order: lower depths first, later ones draw over them. Equal depths render in the
  // order the cameras were created.
  float depth = 0.0f;
  ClearMode clearMode = ClearMode::Skybox;
  Color backgroundColor{0.192f, 0.302f, 0.475f, 1.0f};
  // The layers whose objects this camera draws (engine/layers.h).
  LayerMask cullingMask = kEverything;
  // Vertical field of view in degrees, more than 0 and less than 180.
  float fieldOfView = 60.0f;
  // Distances along the view axis in world units: 0 < nearPlane < farPlane.
  float nearPlane = 0.3f;
  float farPlane = 1000.0f;
  // Where the camera draws; none is the screen.
  std::shared_ptr<RenderTarget> targetTexture;
  // Per layer, the distance beyond which objects of that layer are not drawn; 0 uses the far
  // plane. Measured along the view axis, or from the camera's position when layerCullSpherical.
  std::array<float, kLayerCount> layerCullDistances{};
  bool layerCullSpherical = false;

  // Why the settings cannot make a picture (a field of view, near or far plane out of range),
  // or none. The renderer skips such a camera with that reason in the log; the math below then
  // works with the values brought into range.
  std::optional<std::string> settingsProblem() const;

  // The size in pixels of what the camera draws into: its target's, or else the screen of its
  // world's device. (0, 0) for a camera with neither (a template without target).
  int targetWidth() const;
  int targetHeight() const;
  // The viewport in whole pixels of the target. Each edge is rounded to the nearest pixel, so
  // viewports that meet as fractions meet exactly as pixels.
  PixelRect pixelRect() const;
  static PixelRect pixelRect(const ViewportRect& viewport, int targetWidth, int targetHeight);
  // Width over height of the pixel rectangle; 1 while it is empty.
  float aspect() const;

  // World to camera space (x right, y up, z forward), from the object's position and rotation.
  Mat4 worldToCameraMatrix() const;
  // Camera space to clip space as OpenGL ES takes it: the near plane at depth -1, the far at +1.
  Mat4 projectionMatrix() const;
  Mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

  // Where a world point shows: x and y in pixels of the target, z its distance in front of the
  // camera along the view axis in world units (negative behind it, where x and y mirror).
  Vec3 worldToScreenPoint(Vec3 worldPoint) const;
  // The same with x and y as fractions of the pixel rectangle.
  Vec3 worldToViewportPoint(Vec3 worldPoint) const;
  // The world point at pixel (x, y) of the target, z world units in front of the camera.
  Vec3 screenToWorldPoint(Vec3 screenPoint) const;
  // The ray from the near plane through pixel (x, y) of the target (z is ignored), with a unit
  // direction. Pixel centres are at half-pixel positions.
  Ray screenPointToRay(Vec3 screenPoint) const;
  // The same through a viewport point: (0.5, 0.5) is along the view axis.
  Ray viewportPointToRay(Vec3 viewportPoint) const;

  // The first enabled camera on an active object tagged "MainCamera", in scene order; none when
  // there is no such camera.
  static Camera* main(const World& world);

  // Grows with every camera made in the process: the tie-break of equal depths.
  std::uint64_t creationOrder() const { return creationOrder_; }

 private:
  // The settings brought into range, for the math.
  float safeFieldOfView() const;
  float safeNear() const;
  float safeFar() const;

  std::uint64_t creationOrder_;
};

}  // namespace engine::render
