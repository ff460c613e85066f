#pragma once
// LingCamera: one eye of the Ling rig. Its side comes from its object's name at creation ("Right"
// makes it the right eye, "Left" the left one, "Left" winning when both appear). When first active
// it takes the LingCameraController of its parent (warning "LingCameraController not found!" and
// it disables itself when there is none) and, while distortion is on, the controller's
// distortion material. After its camera has rendered it draws the image through that material
// (every pass), or copies it unchanged while distortion is off or no material could be taken.
// Main thread.

#include <memory>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"

class LingCameraController;

class LingCamera final : public engine::ComponentBase<LingCamera> {
 public:
  engine::Ref<LingCameraController> cameraController;
  bool rightCamera = false;
  bool enableDistortion = true;
  std::shared_ptr<engine::render::Material> distortionMaterial;

  // Moves the eye by its own local rotation applied to (d/2, 0, 0) for the right eye or
  // (-d/2, 0, 0) for the left, added to its local position: calling it twice moves it twice.
  void SetIPD(float d);

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onCreate() override;
  void onStart() override;
  void onRenderImage(engine::render::RenderTexture& source,
                     engine::render::RenderTexture& destination) override;
  bool hasRenderImageHook() const override { return true; }
};
