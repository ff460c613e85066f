#pragma once
// LingCameraController: on the parent of the Ling rig's two eye cameras. At creation it finds the
// first LingDistortionTexture on its object or the active objects below (warning "Do not
// distort the texture" when there is none); when first active it moves the first two LingCameras
// below it (hierarchy order) IPD/2 to their sides and keeps them in lingCamera. Main thread.

#include <array>

#include "engine/component.h"
#include "engine/ref.h"

class LingCamera;
class LingDistortionTexture;

class LingCameraController final : public engine::ComponentBase<LingCameraController> {
 public:
  std::array<engine::Ref<LingCamera>, 2> lingCamera{};
  engine::Ref<LingDistortionTexture> distortionTexture;
  // Interpupillary distance, scene units.
  float IPD = 0.64f;
  bool enableDistortion = true;

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;
  void onStart() override;
};
