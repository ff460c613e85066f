#pragma once
// A raw image: a texture drawn over the element's rectangle, tinted by its colour. Without a
// texture the rectangle is drawn in the plain colour.

#include <vector>

#include <memory>

#include "engine/render/texture_2d.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

class RawImage final : public ComponentBase<RawImage, Graphic> {
 public:
  std::shared_ptr<render::Texture2D> texture;
  // The part of the texture shown, (u, v, width, height), v up.
  Vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

  void collectQuads(std::vector<UiQuad>& out) const override;
};

}  // namespace engine::ui
