#pragma once
// RaycasterPointer: keeps a marker on the nearest tagged surface under a view ray. Every frame
// (per-frame phase) it casts an unbounded ray from its object's position along the object's
// forward direction against every collider of the default layers; of the hits on objects tagged
// `tagCheck`, the nearest moves `rayObj` to its point, turned so that the marker's forward axis
// points along the surface normal (world up as the up hint). Of hits at the same distance the
// first the ray test returns wins. Without a tagged hit the marker stays where it was.
//
// The marker itself should sit on a layer the ray does not see ("Ignore Raycast"), or carry
// another tag, so the pointer never lands on its own marker.

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/raycast.h"
#include "engine/ref.h"
#include "engine/transform.h"

class RaycasterPointer final : public engine::ComponentBase<RaycasterPointer> {
 public:
  // The marker's placement; in the cabin, that of the object named "rayOBJ".
  engine::Ref<engine::Transform> rayObj;
  // Only hits on objects with exactly this tag count.
  std::string tagCheck;

  RaycasterPointer() = default;
  // A copy starts with no hits of its own.
  RaycasterPointer(const RaycasterPointer& other)
      : engine::ComponentBase<RaycasterPointer>(other),
        rayObj(other.rayObj),
        tagCheck(other.tagCheck) {}

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onUpdate() override;

 private:
  // Kept from frame to frame so a cast allocates nothing once it has grown.
  std::vector<engine::RaycastHit> hits_;
};
