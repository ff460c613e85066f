#include "engine/ui/graphic_raycaster.h"

#include <cmath>

#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rect_transform_utility.h"

namespace engine::ui {
namespace {

// Rays closer to an element's plane than this (the cosine of the angle to its normal, in the
// element's own units) count as running along it.
constexpr float kParallel = 1e-6f;

// The ray in some object's local space; the parameter along it is the same in every space, so
// a hit's parameter is its world distance from the ray's start.
struct LocalRay {
  Vec3 origin;
  Vec3 direction;
};

// The same ray in the space of a child placed by `t` in that space: inverse scale, rotation,
// translation applied, which costs a quaternion turn instead of a matrix inverse per element.
LocalRay intoChild(const LocalRay& ray, const Transform& t) {
  const Quat back = glm::conjugate(t.localRotation());
  const Vec3 scale = t.localScale();
  return {(back * (ray.origin - t.localPosition())) / scale, (back * ray.direction) / scale};
}

struct Cast {
  GraphicRaycaster* raycaster;
  render::Camera* camera;
  Ray worldRay;
  Vec2 screenPoint;
  bool ignoreReversed;
  std::vector<RaycastResult>* results;
  int depth = 0;
};

void testGraphic(Cast& cast, Graphic& graphic, const Rect& rect, const LocalRay& ray, bool blocks) {
  const int depth = cast.depth++;
  if (!graphic.raycastTarget || !blocks) return;
  const float along = ray.direction.z;
  // Seen from behind, the ray runs against the element's forward axis.
  if (cast.ignoreReversed && !(along > 0.0f)) return;
  if (!std::isfinite(along) || std::abs(along) < kParallel) return;
  const float distance = -ray.origin.z / along;
  if (!(distance >= 0.0f)) return;
  const Vec3 local = ray.origin + ray.direction * distance;
  if (!rect.contains(Vec2(local))) return;

  RaycastResult& r = cast.results->emplace_back();
  r.object = Ref<Object>(&graphic.object());
  r.raycaster = Ref<BaseRaycaster>(cast.raycaster);
  r.camera = Ref<render::Camera>(cast.camera);
  r.distance = cast.camera ? distance : 0.0f;
  r.depth = depth;
  r.worldPosition = cast.worldRay.origin + cast.worldRay.direction * distance;
  r.worldNormal = -graphic.transform().forward();
  r.screenPosition = cast.screenPoint;
  r.sortLayer = cast.camera ? 1 : 0;
}

// Parents before children, so each element is laid out under an up-to-date parent and the ray
// and the group state are carried down instead of being worked out again per element.
void walk(Cast& cast, Object& object, const Rect& parentRect, const LocalRay& parentRay,
          bool parentBlocks, bool isCanvasRoot) {
  if (!object.activeInHierarchy()) return;
  const RectTransform* rect = RectTransform::of(object);
  Rect own;
  bool blocks = parentBlocks;
  if (rect) {
    const ElementParts& parts = rect->parts();
    if (parts.canvas && !isCanvasRoot) return;  // a nested canvas casts its own elements
    bool ownBlocks = true;
    bool ignoreParents = false;
    for (const CanvasGroup* group : parts.groups) {
      if (!group->isActiveAndEnabled()) continue;
      ownBlocks = ownBlocks && group->blocksRaycasts;
      ignoreParents = ignoreParents || group->ignoreParentGroups;
    }
    blocks = ownBlocks && (ignoreParents || parentBlocks);
    rect->layoutUnder(parentRect);
    own = rect->rectUnder(parentRect);
    // The layout may have moved the element, so its ray is taken after it.
    const LocalRay placed = intoChild(parentRay, object.transform());
    for (Graphic* graphic : parts.graphics)
      if (graphic->isActiveAndEnabled()) testGraphic(cast, *graphic, own, placed, blocks);
    const Transform& t = object.transform();
    for (std::size_t i = 0; i < t.childCount(); ++i)
      walk(cast, t.child(i).object(), own, placed, blocks, false);
    return;
  }
  // Without a rect transform: no graphics of its own, and a nested canvas needs one.
  const LocalRay ray = intoChild(parentRay, object.transform());
  const Transform& t = object.transform();
  for (std::size_t i = 0; i < t.childCount(); ++i)
    walk(cast, t.child(i).object(), own, ray, blocks, false);
}

}  // namespace

Canvas* GraphicRaycaster::canvas() const { return object().getComponent<Canvas>(); }

render::Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  return c ? c->eventCamera() : nullptr;
}

void GraphicRaycaster::raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& results) {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled()) return;
  // A disabled canvas above hides this one as well.
  const Transform* parent = transform().parent();
  for (const Transform* t = parent; t; t = t->parent())
    if (Canvas* above = t->object().getComponent<Canvas>(); above && !above->enabled()) return;
  render::Camera* camera = nullptr;
  if (c->effectiveRenderMode() != RenderMode::ScreenOverlay) {
    camera = c->eventCamera();
    // A screen-camera canvas without a camera is an overlay; a world-space one catches nothing.
    if (!camera && c->effectiveRenderMode() == RenderMode::WorldSpace) return;
  }
  if (camera) {
    const render::PixelRect area = camera->pixelRect();
    const Vec2 p = eventData.position;
    if (area.empty() || p.x < area.x || p.y < area.y || p.x > area.x + area.width ||
        p.y > area.y + area.height)
      return;
  }
  RectTransform* root = c->rectTransform();
  if (!root) return;
  root->updateLayout();

  Cast cast{this, camera, screenPointToRay(camera, eventData.position), eventData.position,
            ignoreReversedGraphics, &results};
  cast.worldRay.direction = glm::normalize(cast.worldRay.direction);
  LocalRay ray{cast.worldRay.origin, cast.worldRay.direction};
  bool blocks = true;
  if (parent) {
    const Mat4 toParent = parent->worldToLocalMatrix();
    ray = {Vec3(toParent * Vec4(ray.origin, 1.0f)), Vec3(toParent * Vec4(ray.direction, 0.0f))};
    blocks = groupsBlockRaycasts(parent->object());
  }
  walk(cast, object(), root->parentRect(), ray, blocks, true);
}

}  // namespace engine::ui
