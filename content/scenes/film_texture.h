#pragma once
// FilmTexture: shows the video player's picture on the scene's screens. The player decodes into
// CPU pixels; every frame, in the late phase (after the player has caught up with this frame's
// clock, before the cameras draw), this copies a newly decoded picture into `texture`, the main
// texture of the screens' material, resizing it to the film. A picture that has not changed is
// not copied again. It sits on the player's object, which stays active while the screens come
// and go. Both settings are required.

#include <cstdint>
#include <memory>

#include "bindings/video/video_player.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/render/texture_2d.h"

namespace content {

class FilmTexture final : public engine::ComponentBase<FilmTexture> {
 public:
  engine::Ref<bindings::VideoPlayer> player;
  std::shared_ptr<engine::render::Texture2D> texture;

  FilmTexture() = default;
  // A copy has not shown any picture yet.
  FilmTexture(const FilmTexture& other)
      : engine::ComponentBase<FilmTexture>(other), player(other.player), texture(other.texture) {}

  void remapReferences(const engine::ReferenceMap& map) override;

 protected:
  void onLateUpdate() override;

 private:
  std::uint64_t shown_ = 0;
};

}  // namespace content
