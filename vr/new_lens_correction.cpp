#include "vr/new_lens_correction.h"

#include "engine/render/graphics.h"
#include "engine/world.h"

std::shared_ptr<engine::render::Material> NewLensCorrection::LensCorrectionMaterial;

void NewLensCorrection::onStart() {
  if (useDistortion && !LensCorrectionMaterial) CreateMat();
}

void NewLensCorrection::CreateMat() {
  if (LensCorrectionMaterial) return;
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
  if (initStrengthX != strengthX || initStrengthY != strengthY) LensCorrectionMaterial.reset();
  CreateMat();
  engine::render::Graphics* graphics = engine::render::Graphics::of(world());
  if (!graphics) return;
  if (useDistortion && LensCorrectionMaterial)
    graphics->blit(source, destination, *LensCorrectionMaterial);
  else
    graphics->blit(source, destination);
}
