/*
 * Turns a camera's settings and its object's placement into matrices, pixel rectangles and rays,
 * and finds the main camera. The math takes field of view, near and far plane through the
 * safe...() helpers, while settingsProblem() judges the raw values. The viewport becomes pixels in
 * pixelRect(), whose shape gives aspect(), and projecting and unprojecting both build on that. No
 * result is cached, so a changed setting or transform shows at the next call.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/object.h"
#include "engine/render/render_target.h"
#include "engine/world.h"

namespace engine::render {
namespace {

// Shared by all cameras; being atomic, it gives each constructor its own number even across
// threads.
std::atomic<std::uint64_t> nextCreationOrder{1};

constexpr float kMinFieldOfView = 0.01f;
constexpr float kMaxFieldOfView = 179.0f;
constexpr float kMinNear = 0.0001f;

}  // namespace

Camera::Camera() : creationOrder_(nextCreationOrder++) {}

// Written out by hand because creationOrder_ must be drawn afresh, not copied. A new setting has
// to be added to this list too, or copies silently get its default.
Camera::Camera(const Camera& other)
    : ComponentBase<Camera>(other),
      viewport(other.viewport),
      depth(other.depth),
      clearMode(other.clearMode),
      backgroundColor(other.backgroundColor),
      cullingMask(other.cullingMask),
      fieldOfView(other.fieldOfView),
      nearPlane(other.nearPlane),
      farPlane(other.farPlane),
      targetTexture(other.targetTexture),
      layerCullDistances(other.layerCullDistances),
      layerCullSpherical(other.layerCullSpherical),
      creationOrder_(nextCreationOrder++) {}

std::optional<std::string> Camera::settingsProblem() const {
  // Phrased as "not inside the range" so that NaN, which fails every comparison, is reported too.
  if (!(fieldOfView > 0.0f && fieldOfView < 180.0f)) {
    return "field of view " + std::to_string(fieldOfView) + " is outside (0, 180) degrees";
  }
  if (!(nearPlane > 0.0f) || !std::isfinite(nearPlane)) {
    return "near plane " + std::to_string(nearPlane) + " is not above 0";
  }
  if (!(farPlane > nearPlane) || !std::isfinite(farPlane)) {
    return "far plane " + std::to_string(farPlane) + " is not beyond the near plane " +
           std::to_string(nearPlane);
  }
  return std::nullopt;
}

float Camera::safeFieldOfView() const {
  // std::clamp would let NaN through, so non-finite values take the field's default instead.
  if (!std::isfinite(fieldOfView)) return 60.0f;
  return std::clamp(fieldOfView, kMinFieldOfView, kMaxFieldOfView);
}

float Camera::safeNear() const {
  if (!std::isfinite(nearPlane)) return 0.3f;
  return std::max(nearPlane, kMinNear);
}

float Camera::safeFar() const {
  const float near = safeNear();
  // The projection divides by far minus near, so the two must differ. A near plane of 0.3 with an
  // unusable far plane gives 1.6.
  if (!std::isfinite(farPlane) || !(farPlane > near)) return near * 2.0f + 1.0f;
  return farPlane;
}

int Camera::targetWidth() const {
  if (targetTexture) return targetTexture->width();
  return inWorld() ? world().device().screenWidth() : 0;
}

int Camera::targetHeight() const {
  if (targetTexture) return targetTexture->height();
  return inWorld() ? world().device().screenHeight() : 0;
}

PixelRect Camera::pixelRect() const { return pixelRect(viewport, targetWidth(), targetHeight()); }

PixelRect Camera::pixelRect(const ViewportRect& viewport, int targetWidth, int targetHeight) {
  // Each edge on its own: a viewport ending where the next begins covers no pixel twice.
  auto edge = [](float fraction, int size) {
    // Casting NaN to int is undefined, so non-finite fractions stop here.
    if (!std::isfinite(fraction)) return 0;
    const double pixels = std::round(static_cast<double>(fraction) * size);
    return static_cast<int>(std::clamp(pixels, 0.0, static_cast<double>(size)));
  };
  // On a target 101 pixels wide, the halves 0 .. 0.5 and 0.5 .. 1 share the edge 50.5, which
  // rounds to 51: they get 51 and 50 pixels, with no gap or overlap.
  const int x0 = edge(viewport.x, targetWidth);
  const int x1 = edge(viewport.x + viewport.width, targetWidth);
  const int y0 = edge(viewport.y, targetHeight);
  const int y1 = edge(viewport.y + viewport.height, targetHeight);
  // A negative viewport width or height puts the second edge before the first; it counts as empty.
  return PixelRect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

float Camera::aspect() const {
  const PixelRect rect = pixelRect();
  if (rect.empty()) return 1.0f;
  return static_cast<float>(rect.width) / static_cast<float>(rect.height);
}

Mat4 Camera::worldToCameraMatrix() const {
  // The inverse of a placement without scale: the transposed rotation after the move back.
  const Mat4 rotation = glm::mat4_cast(glm::conjugate(transform().rotation()));
  // The move must come first, so it stands on the right: the rotation then turns about the camera,
  // not about the world's origin.
  return rotation * glm::translate(Mat4(1.0f), -transform().position());
}

Mat4 Camera::projectionMatrix() const {
  // Camera space is left-handed like the world, and so is GL's clip space: no flip of z.
  return glm::perspectiveLH_NO(safeFieldOfView() * kDegToRad, aspect(), safeNear(), safeFar());
}

namespace {

// Fractions of the pixel rectangle for a target pixel; an empty rectangle counts as one pixel.
Vec2 toViewport(const PixelRect& rect, float x, float y) {
  return Vec2((x - rect.x) / std::max(rect.width, 1), (y - rect.y) / std::max(rect.height, 1));
}

}  // namespace

Vec3 Camera::worldToViewportPoint(Vec3 worldPoint) const {
  const Vec4 view = worldToCameraMatrix() * Vec4(worldPoint, 1.0f);
  const Vec4 clip = projectionMatrix() * view;
  float w = clip.w;
  // w is the depth along the view axis, so a point level with the camera has w near 0. The nudge
  // avoids dividing by zero and keeps the sign, which decides whether x and y mirror.
  if (std::abs(w) < 1e-7f) w = w < 0.0f ? -1e-7f : 1e-7f;
  const Vec2 ndc = Vec2(clip.x, clip.y) / w;
  // Maps -1 .. 1 to 0 .. 1. z comes from camera space because clip depth is not in world units.
  return Vec3(ndc * 0.5f + 0.5f, view.z);
}

Vec3 Camera::worldToScreenPoint(Vec3 worldPoint) const {
  const Vec3 v = worldToViewportPoint(worldPoint);
  const PixelRect rect = pixelRect();
  return Vec3(rect.x + v.x * rect.width, rect.y + v.y * rect.height, v.z);
}

Vec3 Camera::screenToWorldPoint(Vec3 screenPoint) const {
  const Vec2 v = toViewport(pixelRect(), screenPoint.x, screenPoint.y);
  const float tanHalf = std::tan(safeFieldOfView() * 0.5f * kDegToRad);
  // At depth 1 the picture reaches tanHalf up and tanHalf * aspect sideways: with 90 degrees and
  // aspect 2, the viewport point (1, 0.5) gives (2, 0, 1). As z is 1, scaling by screenPoint.z
  // gives a depth along the axis, not a distance from the camera.
  const Vec3 alongView((v.x * 2.0f - 1.0f) * tanHalf * aspect(), (v.y * 2.0f - 1.0f) * tanHalf, 1.0f);
  return transform().position() + transform().rotation() * (alongView * screenPoint.z);
}

Ray Camera::viewportPointToRay(Vec3 viewportPoint) const {
  const float tanHalf = std::tan(safeFieldOfView() * 0.5f * kDegToRad);
  const Vec3 alongView((viewportPoint.x * 2.0f - 1.0f) * tanHalf * aspect(),
                       (viewportPoint.y * 2.0f - 1.0f) * tanHalf, 1.0f);
  const Quat rotation = transform().rotation();
  Ray ray;
  // Uses alongView before it is normalised: its z of 1 puts the scaled point exactly on the near
  // plane, also away from the centre.
  ray.origin = transform().position() + rotation * (alongView * safeNear());
  ray.direction = glm::normalize(rotation * alongView);
  return ray;
}

Ray Camera::screenPointToRay(Vec3 screenPoint) const {
  const Vec2 v = toViewport(pixelRect(), screenPoint.x, screenPoint.y);
  return viewportPointToRay(Vec3(v, 0.0f));
}

Camera* Camera::main(const World& world) {
  Camera* found = nullptr;
  // The visitor returns false once a camera is found. A tagged object whose cameras are all
  // disabled leaves found empty, so it does not count as a match.
  world.visitObjects(Inactive::Exclude, [&](const Object& object) {
    if (object.compareTag("MainCamera")) {
      for (Camera* camera : object.getComponents<Camera>()) {
        if (camera->enabled()) {
          found = camera;
          break;
        }
      }
    }
    return found == nullptr;
  });
  return found;
}

}  // namespace engine::render
