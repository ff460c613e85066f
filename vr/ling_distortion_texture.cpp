/*
 * Creates the distortion material at creation, so that eyes can take it when they start, and fills
 * in its parameters on its own start.
 */
#include "vr/ling_distortion_texture.h"

#include <string>

#include "engine/log.h"
#include "engine/world.h"
#include "vr/ling_distortion.h"

void LingDistortionTexture::onCreate() {
  distortionMaterial = engine::render::Material::create(distortionShader);
  if (distortionMaterial) distortionMaterial->setKeepAcrossScenes(true);
}

void LingDistortionTexture::onStart() {
  // The screen size replaces the configured frame size, even when there is no material to set up.
  if (useScreenResolution) {
    frameWidth = world().device().screenWidth();
    frameHeight = world().device().screenHeight();
  }
  if (!distortionMaterial) return;
  const auto parameters = lingDistortionParameters(frameWidth, frameHeight, distortionK1);
  // On failure the material stays in place with its parameters untouched, so eyes holding it still
  // draw through it.
  if (!parameters) {
    engine::log::error("LingDistortionTexture: a frame of " + std::to_string(frameWidth) + "x" +
                       std::to_string(frameHeight) + " with K1 " + std::to_string(distortionK1) +
                       " gives no texture scale; distortion parameters not set");
    return;
  }
  distortionMaterial->setVector("_texScale", parameters->texScale);
  distortionMaterial->setFloat("_K1", distortionK1);
  distortionMaterial->setFloat("k", 0.55f);
  distortionMaterial->setFloat("kcube", 0.55f);
}
