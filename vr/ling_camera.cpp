/*
 * Takes the distortion settings from the parent's controller once, then uses them for each image
 * its camera renders. The controller must already have found its distortion component, and that
 * component must have created its material, before this eye starts. Later changes to the
 * controller's enableDistortion are not picked up here.
 */
#include "vr/ling_camera.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/graphics.h"
#include "engine/world.h"
#include "vr/ling_camera_controller.h"
#include "vr/ling_distortion_texture.h"

void LingCamera::remapReferences(const engine::ReferenceMap& map) { map.remap(cameraController); }

void LingCamera::onCreate() {
  const std::string& name = object().name();
  // The match is case-sensitive, and a name with neither word keeps the value rightCamera already
  // had.
  if (name.find("Right") != std::string::npos) rightCamera = true;
  if (name.find("Left") != std::string::npos) rightCamera = false;
}

void LingCamera::onStart() {
  engine::Transform* parent = transform().parent();
  cameraController = parent ? parent->object().getComponent<LingCameraController>() : nullptr;
  if (!cameraController) {
    engine::log::warning("LingCameraController not found!");
    setEnabled(false);
    return;
  }
  enableDistortion = cameraController->enableDistortion;
  // A controller without a distortion component has said so; the eye then copies its image.
  if (enableDistortion && cameraController->distortionTexture)
    distortionMaterial = cameraController->distortionTexture->distortionMaterial;
}

void LingCamera::onRenderImage(engine::render::RenderTexture& source,
                               engine::render::RenderTexture& destination) {
  if (!enabled()) return;
  engine::render::Graphics* graphics = engine::render::Graphics::of(world());
  if (!graphics) return;
  if (enableDistortion && distortionMaterial)
    graphics->blit(source, destination, *distortionMaterial, engine::render::kAllPasses);
  else
    graphics->blit(source, destination);
}

void LingCamera::SetIPD(float d) {
  // With d = 0.64 an unrotated right eye moves +0.32 in x and the left one -0.32, widening their
  // separation by 0.64.
  const engine::Vec3 offset{rightCamera ? d / 2.0f : -d / 2.0f, 0.0f, 0.0f};
  transform().setLocalPosition(transform().localPosition() + transform().localRotation() * offset);
}
