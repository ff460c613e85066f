/*
 * Finds the distortion component at creation, so that the eyes can read it when they start, and
 * spaces the eyes on its own start.
 */
#include "vr/ling_camera_controller.h"

#include <vector>

#include "engine/log.h"
#include "engine/object.h"
#include "vr/ling_camera.h"
#include "vr/ling_distortion_texture.h"

void LingCameraController::remapReferences(const engine::ReferenceMap& map) {
  for (auto& camera : lingCamera) map.remap(camera);
  map.remap(distortionTexture);
}

void LingCameraController::onCreate() {
  const std::vector<LingDistortionTexture*> found =
      object().getComponentsInChildren<LingDistortionTexture>();
  // With nothing found, a reference set beforehand survives and no warning is logged.
  if (!found.empty()) distortionTexture = found.front();
  if (!distortionTexture) engine::log::warning("Do not distort the texture");
}

void LingCameraController::onStart() {
  const std::vector<LingCamera*> eyes = object().getComponentsInChildren<LingCamera>();
  // Further eyes are neither moved nor stored; with fewer than two, the remaining slots keep their
  // contents.
  for (std::size_t i = 0; i < eyes.size() && i < lingCamera.size(); ++i) {
    eyes[i]->SetIPD(IPD);
    lingCamera[i] = eyes[i];
  }
}
