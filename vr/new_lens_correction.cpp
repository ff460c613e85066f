/*
 * Keeps one process-wide material in step with per-component records of the strengths it was built
 * from. Each rendered frame drops the material if this component's record is stale, lets CreateMat
 * fill the gap, then chooses a plain copy, a full draw or a draw limited to the cached triangles.
 */
#include "vr/new_lens_correction.h"

#include "engine/render/graphics.h"
#include "engine/world.h"

std::shared_ptr<engine::render::Material> NewLensCorrection::LensCorrectionMaterial;

void NewLensCorrection::onStart() {
  if (useDistortion && !LensCorrectionMaterial) CreateMat();
}

void NewLensCorrection::CreateMat() {
  if (LensCorrectionMaterial) return;
  // Recorded even if creation then fails; the null material alone makes the next frame try again.
  initStrengthX = strengthX;
  initStrengthY = strengthY;
  // An empty shader name is logged by the material itself and gives none.
  std::shared_ptr<engine::render::Material> material =
      engine::render::Material::create(LensCorrectionShader);
  if (!material) return;
  material->setKeepAcrossScenes(true);
  material->setFloat(kLensStrengthXParameter, strengthX);
  material->setFloat(kLensStrengthYParameter, strengthY);
  LensCorrectionMaterial = std::move(material);
}

void NewLensCorrection::onRenderImage(engine::render::RenderTexture& source,
                                      engine::render::RenderTexture& destination) {
  if (!enabled()) return;
  // The reset must come first, since CreateMat returns early while a material exists. With
  // strengths 0.3 and a record of 0, this frame rebuilds and records 0.3, so the next one keeps
  // the material.
  if (initStrengthX != strengthX || initStrengthY != strengthY) LensCorrectionMaterial.reset();
  CreateMat();
  engine::render::Graphics* graphics = engine::render::Graphics::of(world());
  if (!graphics) return;
  if (!useDistortion || !LensCorrectionMaterial) {
    graphics->blit(source, destination);
    return;
  }
  const engine::render::Material& material = *LensCorrectionMaterial;
  // Another shader may show something beyond the rim: only ours is known to show black there.
  if (material.shaderName() != kLensCorrectionShaderName) {
    graphics->blit(source, destination, material);
    return;
  }
  // Read from the material, not from this component's strengths, because another eye may have
  // built it last.
  const LensCoefficients lens{material.getFloat(kLensStrengthXParameter).value_or(0.0f),
                              material.getFloat(kLensStrengthYParameter).value_or(0.0f)};
  graphics->blit(source, destination, material, shownArea(lens, source.width(), source.height()),
                 engine::Color(0.0f, 0.0f, 0.0f, 1.0f));
}

const std::vector<glm::vec2>& NewLensCorrection::shownArea(const LensCoefficients& lens, int width,
                                                           int height) {
  // An empty list means nothing has been computed yet.
  if (shownArea_.empty() || lens.k != shownLens_.k || lens.kcube != shownLens_.kcube ||
      width != shownWidth_ || height != shownHeight_) {
    shownArea_ = lensShownArea(lens, width, height);
    shownLens_ = lens;
    shownWidth_ = width;
    shownHeight_ = height;
  }
  return shownArea_;
}
