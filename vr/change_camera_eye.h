#pragma once
// ChangeCameraEye: lays out one eye camera's viewport (vr/eye_layout.h), again whenever the
// screen width or ZarvexController::distanceBetweenLens changes. The rig adds one to each eye
// camera that has none. When first active it records the camera's viewport x (0 left eye, 0.5
// right eye) and its object's local x position (the side offset), and switches the camera to
// spherical per-layer cull distances. Per-frame phase; main thread.

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/camera.h"

class ChangeCameraEye final : public engine::ComponentBase<ChangeCameraEye> {
 public:
  // Pixels; 0 until the first layout, so the first frame always lays out.
  float lastScreenWidth = 0.0f;
  // Millimetres.
  float lastLensDist = 0.0f;
  float initCameraRectXmin = 0.0f;
  // Scene units.
  float initSidePosition = 0.0f;
  engine::Ref<engine::render::Camera> camera;

  // Lays out this eye now for the current screen, density and lens distance.
  void ProcessCameraView();

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(camera); }

 protected:
  void onStart() override;
  void onUpdate() override;
};
