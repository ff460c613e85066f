/*
 * Copies the player's decoded picture into the shared texture when its frame counter changes.
 */
#include "content/scenes/film_texture.h"

#include "engine/object.h"
#include "experience/scene_setting.h"

namespace content {

void FilmTexture::remapReferences(const engine::ReferenceMap& map) { map.remap(player); }

void FilmTexture::onLateUpdate() {
  bindings::VideoPlayer& film = *player;
  auto& screen = requireSetting(texture, "FilmTexture.texture");
  const std::uint64_t counter = film.frameCounter();
  if (counter == shown_) return;
  // The counter is remembered after a successful copy, so a failed one is tried again next frame.
  if (screen.setPixels(film.width(), film.height(), film.pixels(),
                       engine::render::RowOrder::TopDown))
    shown_ = counter;
}

}  // namespace content
