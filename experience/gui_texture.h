#pragma once
// The GPU side of a scene texture for drawing it on the GUI overlay: the world's renderer uploads
// it (or brings it up to date) and hands it over. None in a run without a renderer, or for no
// texture; the overlay then draws nothing.

#include <memory>

#include "engine/render/texture.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"

const engine::render::Texture* guiTexture(
    const engine::World& world, const std::shared_ptr<engine::render::Texture2D>& texture);
