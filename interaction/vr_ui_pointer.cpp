/*
 * Each late update compares the distance to the target with maxDistance, switches the renderers
 * only when that limit is crossed, then follows the head and aims the two children. onStart()
 * looks up the head and the children that the update depends on.
 */
#include "interaction/vr_ui_pointer.h"

#include "engine/render/mesh_renderer.h"
#include "engine/world.h"
#include "vr/vr_camera.h"

void VR_UIpointer::onStart() {
  if (VRCamera* rig = world().findFirst<VRCamera>()) {
    // Init() comes first, so that vrCameraLocal can be read even if the rig has not started yet.
    rig->Init();
    vrCameraHead = rig->vrCameraLocal;
  }
  if (engine::Transform* aim = transform().find("AimUIholder")) aimUI = &aim->object();
  if (engine::Transform* arrow = transform().findPath("Arrow/Arrow")) arrowUI = &arrow->object();
}

void VR_UIpointer::onLateUpdate() {
  engine::Object* goal = target.get();
  engine::Object* aim = aimUI.get();
  engine::Object* arrow = arrowUI.get();
  const engine::Transform* head = vrCameraHead.get();
  if (!goal || !aim || !arrow || !head) return;

  const engine::Vec3 goalPosition = goal->transform().position();
  const float dist = glm::length(goalPosition - transform().position());
  if (dist >= maxDistance) {
    if (visible) {
      setRenderersEnabled(false);
      visible = false;
    }
  } else if (!visible) {
    setRenderersEnabled(true);
    visible = true;
  }

  object().setActive(true);
  transform().setPosition(head->position());
  transform().setRotation(head->rotation());

  if (visible) {
    aim->transform().lookAt(goalPosition);
    engine::Transform& a = arrow->transform();
    a.lookAt(goalPosition, goalPosition - a.position());
    // lookAt turns the arrow fully; keeping only the local yaw leaves it flat in its parent's
    // plane.
    a.setLocalRotation(engine::euler(0.0f, a.localEulerAngles().y, 0.0f));
  }
}

void VR_UIpointer::setRenderersEnabled(bool on) {
  // Inactive children are included, or one activated later could show in the wrong state.
  object().visit(engine::Inactive::Include, [&](const engine::Object& o) {
    for (const auto& c : o.components())
      if (auto* renderer = dynamic_cast<engine::render::MeshRenderer*>(c.get())) renderer->setEnabled(on);
    return true;
  });
}
