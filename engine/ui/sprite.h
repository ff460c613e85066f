#pragma once
// A picture for an image: a texture and the part of it that is shown.

#include <memory>

#include "engine/math.h"
#include "engine/render/texture_2d.h"

namespace engine::ui {

struct Sprite {
  // Never none in a sprite that is drawn; a none texture draws as the plain colour.
  std::shared_ptr<render::Texture2D> texture;
  // (u, v, width, height) in texture coordinates, v up: (0, 0) is the texture's lower-left
  // corner. The whole texture by default.
  Vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine::ui
