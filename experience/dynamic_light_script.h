#pragma once
// DynamicLightScript: fades a set of lamps towards the colour of the film. At most once per
// `deltaTime` seconds of game clock (strictly more apart) it copies the render texture `rt`
// (filled by L_DynaCam) into the CPU texture `tex2` and takes texel (0, 0), the lower-left one,
// as every lamp's target; every frame each lamp moves towards its target by the factor
// frame time / `lightSpeedChange` (clamped to 0 .. 1). The first sample is taken in the first
// frame. Reading pixels back from the GPU is costly, hence one small read per sample and none in
// between.
//
// When first active every lamp is set to neutral grey (0.5, 0.5, 0.5) and `tex2` is made with
// `rt`'s size (8-bit RGB, no mipmaps). With no lamps the sampling still runs. In a run without a
// renderer nothing is read back: a sample takes `tex2` as it stands. `rt` is required.

#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/render/lamp.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"

class DynamicLightScript final : public engine::ComponentBase<DynamicLightScript> {
 public:
  static constexpr engine::Color kNeutral{0.5f, 0.5f, 0.5f, 1.0f};

  std::shared_ptr<engine::render::RenderTarget> rt;
  std::vector<engine::Ref<engine::render::Lamp>> lamps;
  // Each lamp's target colour.
  std::vector<engine::Color> newColor;
  // The CPU copy of `rt`, made when first active.
  std::shared_ptr<engine::render::Texture2D> tex2;
  // Game clock of the last sample, seconds.
  float lastGetLight = 0.0f;
  // Least time between samples, seconds of game clock.
  float deltaTime = 0.5f;
  // Time constant of the fade, seconds.
  float lightSpeedChange = 0.1f;

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onStart() override;
  void onUpdate() override;

 private:
  void sample(float now);
};
