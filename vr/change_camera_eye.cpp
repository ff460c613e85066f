/*
 * Records an eye camera's starting viewport x and side offset, then compares two inputs with the
 * last ones used on each frame and redoes the layout when either differs. computeEyeLayout does
 * the geometry; the code here gathers its inputs and applies the result to the transform and
 * camera. Layouts overwrite both recorded properties, so the recording has to come first.
 */
#include "vr/change_camera_eye.h"

#include "engine/device.h"
#include "engine/object.h"
#include "engine/world.h"
#include "vr/eye_layout.h"
#include "vr/zarvex_controller.h"

namespace {

bool isDesktopEditor(engine::Platform platform) {
  return platform == engine::Platform::WindowsEditor || platform == engine::Platform::MacEditor ||
         platform == engine::Platform::LinuxEditor;
}

}  // namespace

void ChangeCameraEye::onStart() {
  camera = object().getComponent<engine::render::Camera>();
  if (camera) {
    camera->layerCullSpherical = true;
    initCameraRectXmin = camera->viewport.x;
  }
  initSidePosition = transform().localPosition().x;
}

void ChangeCameraEye::onUpdate() {
  const float width = static_cast<float>(world().device().screenWidth());
  // A NaN lens distance never equals itself, so it causes a layout on every frame.
  if (width != lastScreenWidth || ZarvexController::distanceBetweenLens != lastLensDist)
    ProcessCameraView();
}

void ChangeCameraEye::ProcessCameraView() {
  const engine::Device& device = world().device();
  EyeLayoutInput input;
  input.screenWidth = static_cast<float>(device.screenWidth());
  input.screenHeight = static_cast<float>(device.screenHeight());
  input.dpi = ZarvexController::dpi;
  input.lensDistance = ZarvexController::distanceBetweenLens;
  input.initCameraRectXmin = initCameraRectXmin;
  input.desktopEditor = isDesktopEditor(device.platform());
  const EyeLayout layout = computeEyeLayout(input);

  engine::Vec3 position = transform().localPosition();
  // Both cases start from the recorded offset, not the current x, so repeated mirrored layouts
  // don't flip the sign back and forth.
  if (layout.side == EyeSidePosition::Restore) position.x = initSidePosition;
  if (layout.side == EyeSidePosition::Mirror) position.x = -initSidePosition;
  transform().setLocalPosition(position);
  // The eye's camera is expected on this object; without one there is only the offset to set.
  if (camera) {
    const EyeViewport& v = layout.viewport;
    camera->viewport = {v.x, v.y, v.width, v.height};
  }

  lastScreenWidth = input.screenWidth;
  lastLensDist = input.lensDistance;
}
