#pragma once
// VR_UIpointer: an aim indicator that rides on the head and points at `target` while the user is
// nearer to it than `maxDistance`. Every frame after all updates it shows its renderers when the
// target is nearer than maxDistance (measured from where the indicator stood after the previous
// frame) and hides them otherwise, moves onto the head pivot, turns its child "AimUIholder" to
// look at the target and turns "Arrow/Arrow" towards it in the plane of the head (yaw only).
//
// It needs its target and both children; without them it does nothing. Late phase; main thread.

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/transform.h"

class VR_UIpointer final : public engine::ComponentBase<VR_UIpointer> {
 public:
  engine::Ref<engine::Object> target;
  // World units.
  float maxDistance = 5.0f;
  engine::Ref<engine::Transform> vrCameraHead;
  engine::Ref<engine::Object> aimUI;
  engine::Ref<engine::Object> arrowUI;
  bool visible = false;

  void remapReferences(const engine::ReferenceMap& map) override {
    map.remap(target);
    map.remap(vrCameraHead);
    map.remap(aimUI);
    map.remap(arrowUI);
  }

 protected:
  void onStart() override;
  void onLateUpdate() override;

 private:
  void setRenderersEnabled(bool on);
};
