#pragma once
// The GPU side of a scene picture for the immediate-mode GUI overlay, which draws GPU textures:
// made or brought up to date by the world's renderer. None without a renderer (a run without
// graphics) or without a picture; the overlay then draws nothing there and its buttons still
// answer.

#include <memory>

#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"

inline const engine::render::Texture* overlayPicture(
    const engine::World& world, const std::shared_ptr<engine::render::Texture2D>& picture) {
  auto* renderer = world.services().get<engine::render::Renderer>();
  return renderer && picture ? renderer->textureOf(*picture) : nullptr;
}
