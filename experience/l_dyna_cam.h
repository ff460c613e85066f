#pragma once
// L_DynaCam: on a camera that looks at the film screen, passes every picture the camera renders
// through the filter shader `dynaShader` into the render texture `rt`, which DynamicLightScript
// samples. The camera's own target is left as it is: the camera exists only to feed `rt`.
//
// When first active it makes `dynaMat` from the shader; after each render of its camera (Render
// phase, main thread) the picture becomes the material's main texture and is drawn over the
// whole of `rt` through it. The cabin's filter (content/shaders/dyna_filter.shader) averages the
// picture into every texel, so texel (0, 0) holds the picture's mean colour.

#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/render/material.h"
#include "engine/render/render_target.h"
#include "engine/render/render_texture.h"

class L_DynaCam final : public engine::ComponentBase<L_DynaCam> {
 public:
  // The filter, a shader by name (content/shaders/<name>.shader).
  std::string dynaShader;
  std::shared_ptr<engine::render::Material> dynaMat;
  std::shared_ptr<engine::render::RenderTarget> rt;

 protected:
  void onStart() override;
  void onRenderImage(engine::render::RenderTexture& source,
                     engine::render::RenderTexture& destination) override;
  bool hasRenderImageHook() const override { return true; }
};
