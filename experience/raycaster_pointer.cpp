/*
 * Casts a ray each frame and moves a marker to the closest hit whose object carries the wanted
 * tag.
 */
#include "experience/raycaster_pointer.h"

#include <glm/geometric.hpp>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/world.h"

void RaycasterPointer::onUpdate() {
  const engine::Vec3 origin = transform().position();
  const std::size_t count = world().physics().raycastAll({origin, transform().forward()}, hits_);

  float best = engine::kInfiniteDistance;
  for (std::size_t i = 0; i < count; ++i) {
    const engine::RaycastHit& hit = hits_[i];
    const engine::Object* hitObject = hit.object.get();
    if (!hitObject || !hitObject->compareTag(tagCheck)) continue;
    const float distance = glm::distance(origin, hit.point);
    // The hits need not be sorted: with tagged hits at 5, 3 and 4, the marker is placed at 5,
    // moved to 3, and 4 is passed over.
    if (distance < best) {
      best = distance;
      rayObj->setPosition(hit.point);
      rayObj->setRotation(engine::lookRotation(hit.normal, engine::axis::kUp));
    }
  }
}

void RaycasterPointer::remapReferences(const engine::ReferenceMap& map) { map.remap(rayObj); }
