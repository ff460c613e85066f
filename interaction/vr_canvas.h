#pragma once
// VR_canvas: put on a menu object that holds a canvas; it turns the canvas into a world-space
// canvas standing `d` ahead of the rig's head and sized to fill `scale` of the eye's vertical
// view, gives it UI cameras of its own (one copy of each rig eye camera, seeing only the layer
// "TransparentFX" and drawing over the eye's picture), and binds it to the head-tracked rig:
//
//   FixedOrientation   placed once in front of the gaze at that moment, then fixed to the rig;
//   FixedInCenter      locked to the head, always in the centre of view;
//   AlwaysInViewField  at a fixed distance, turned about the vertical to stay within
//                      fieldViewAngle of the head's yaw (following at ten times the excess
//                      angle per second).
//
// d = (eye / 0.07) x 5 with `eye` the distance of the last rig camera from the head pivot (0.07
// without cameras), so the menu's stereo depth grows with the eye separation while its size in
// the view stays the same.
//
// Init runs when the component is enabled and when first active (once until DeInit); DeInit
// when it is disabled or destroyed: it destroys the UI cameras and the canvas holder, and with
// it the menu itself in the modes FixedInCenter and AlwaysInViewField. Without a rig or a
// canvas only the holder is made. A canvas rectangle of no height leaves the canvas's scale as
// it was (logged), as no scale can give it a size. Per-frame phase; main thread.

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/camera.h"
#include "engine/ui/canvas.h"
#include "vr/vr_camera.h"

class VR_canvas final : public engine::ComponentBase<VR_canvas> {
 public:
  enum class BindType : std::int32_t {
    FixedOrientation = 0,
    FixedInCenter = 1,
    AlwaysInViewField = 2,
  };

  // Distance per unit of eye distance, and the eye distance that gives 5 units.
  static constexpr float kReferenceEye = 0.07f;
  static constexpr float kReferenceDistance = 5.0f;
  // Without rig cameras.
  static constexpr float kDefaultFieldOfView = 100.0f;
  // The UI cameras see the layer "TransparentFX" (1) alone.
  static constexpr engine::LayerMask kUiCullingMask = 2;
  // Degrees per second of follow per degree outside the band.
  static constexpr float kFollowRate = 10.0f;

  VR_canvas() = default;
  // A copy has the settings; it is not initialised and owns no holder or cameras.
  VR_canvas(const VR_canvas& other)
      : engine::ComponentBase<VR_canvas>(other),
        bindType(other.bindType),
        scale(other.scale),
        fieldViewAngle(other.fieldViewAngle) {}

  BindType bindType = BindType::AlwaysInViewField;
  float scale = 1.0f;
  // The canvas holder: parent of the menu object and of the UI cameras.
  engine::Ref<engine::Object> parentGO;
  engine::Ref<VRCamera> vrCameraGO;
  std::vector<engine::Ref<engine::render::Camera>> uiCameras;
  // Degrees of yaw between head and holder that are left alone.
  float fieldViewAngle = 30.0f;
  bool initialized = false;

  void Init();
  void DeInit();
  static void SetLayerRecursively(engine::Object& go, int layerNumber);

  // The distance `d` of the last Init that found a rig and a canvas; 0 before.
  float menuDistance() const { return distance_; }

 protected:
  void onEnable() override { Init(); }
  void onStart() override { Init(); }
  void onUpdate() override;
  void onDisable() override { DeInit(); }
  void onDestroy() override { DeInit(); }

 private:
  void makeUiCameras(VRCamera& rig, engine::Transform& holder, float& eye, float& fov);
  void bind(VRCamera& rig, engine::Transform& holder, const engine::ui::Canvas& canvas, float d);

  float distance_ = 0.0f;
};
