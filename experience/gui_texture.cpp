/*
 * Fetches the renderer from the world on each call and returns its texture, or null when there is
 * nothing to draw.
 */
#include "experience/gui_texture.h"

#include "engine/render/renderer.h"

const engine::render::Texture* guiTexture(
    const engine::World& world, const std::shared_ptr<engine::render::Texture2D>& texture) {
  auto* renderer = world.services().get<engine::render::Renderer>();
  if (!renderer || !texture) return nullptr;
  return renderer->textureOf(*texture);
}
