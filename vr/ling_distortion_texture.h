#pragma once
// LingDistortionTexture: makes the Ling rig's distortion material at creation (from
// distortionShader, kept across scenes) and, when first active, sets its parameters once from
// the frame size: "_texScale" (vr/ling_distortion.h), "_K1" = distortionK1, "k" = "kcube" =
// 0.55. A later change of screen size is not followed. A frame size or coefficient that gives
// no finite scale is logged and leaves the parameters unset. Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/render/material.h"

// The shader of the Ling rig's template (content/shaders/ling_distortion.shader).
inline constexpr const char* kLingDistortionShaderName = "ling_distortion";

class LingDistortionTexture final : public engine::ComponentBase<LingDistortionTexture> {
 public:
  // Take the frame size from the screen when first active.
  bool useScreenResolution = true;
  // Pixels, both eyes together.
  std::int32_t frameWidth = 1920;
  std::int32_t frameHeight = 1080;
  float distortionK1 = 0.3f;
  // The distortion shader's name.
  std::string distortionShader;
  // Made at creation; shared by both eyes.
  std::shared_ptr<engine::render::Material> distortionMaterial;

 protected:
  void onCreate() override;
  void onStart() override;
};
