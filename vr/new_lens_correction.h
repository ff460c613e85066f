#pragma once
// NewLensCorrection: after its eye camera has rendered, draws the image through the lens-
// correction material (the radial pre-distortion of content/shaders/lens_correction.shader,
// coefficients "_k" = strengthX and "_kcube" = strengthY), or copies it unchanged while
// useDistortion is off.
//
// One material is shared by every NewLensCorrection of the process and kept across scenes. A
// component rebuilds it (with its own coefficients and shader) when its coefficients differ
// from those it recorded when it last built it; one that never built it recorded 0 and 0, so
// each eye rebuilds it once on its first rendered frame and all eyes then share the
// coefficients of the last builder. Without a shader name no material can be made: the error
// is logged and the image is copied unchanged. Post-render phase; main thread.
//
// Through the rig's own shader, whose picture is black beyond the rim of what the lens shows,
// only the part inside that rim (vr/lens_distortion.h, for the material's coefficients and the
// image's size) is drawn through the shader and the rest filled black: the same picture without
// shading the pixels that come out black.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/component.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "vr/lens_distortion.h"
#include "vr/viewer_profiles.h"

// The shader the rig's eye cameras are given (content/shaders/lens_correction.shader).
inline constexpr const char* kLensCorrectionShaderName = "lens_correction";

class NewLensCorrection final : public engine::ComponentBase<NewLensCorrection> {
 public:
  float strengthX = kDefaultLensStrength;
  float strengthY = kDefaultLensStrength;
  float initStrengthX = 0.0f;
  float initStrengthY = 0.0f;
  // The lens-correction shader's name.
  std::string LensCorrectionShader;
  static std::shared_ptr<engine::render::Material> LensCorrectionMaterial;
  bool useDistortion = true;

  // Builds the shared material when there is none.
  void CreateMat();

 protected:
  void onStart() override;
  void onRenderImage(engine::render::RenderTexture& source,
                     engine::render::RenderTexture& destination) override;
  bool hasRenderImageHook() const override { return true; }

 private:
  // The part the lens shows, for the coefficients and size it was worked out for.
  const std::vector<glm::vec2>& shownArea(const LensCoefficients& lens, int width, int height);
  std::vector<glm::vec2> shownArea_;
  LensCoefficients shownLens_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
};
