/*
 * Makes one two-colour picture per ad unit and adds it to the world's resources as a texture, with
 * the colours chosen by the start of the unit's name.
 */
#include "content/platform/ad_pictures.h"

#include <string>

#include "bindings/ads/ads_service.h"
#include "content/platform/platform_pictures.h"
#include "engine/render/texture_2d.h"

namespace content {
namespace {

struct Palette {
  engine::Color from;
  engine::Color to;
};

// The start-up ad in warm colours, the ads scene's in cool ones.
Palette paletteOf(std::string_view unit) {
  // Matches both platforms' names; "Rewarded_iOS", like any other name, falls through to the cool
  // pair.
  if (unit.starts_with("Interstitial"))
    return {{0.85f, 0.35f, 0.15f, 1.0f}, {0.95f, 0.75f, 0.2f, 1.0f}};
  return {{0.1f, 0.25f, 0.6f, 1.0f}, {0.2f, 0.75f, 0.7f, 1.0f}};
}

}  // namespace

void registerAdPictures(engine::World& world) {
  for (std::string_view unit : kAdUnits) {
    const Palette p = paletteOf(unit);
    world.resources().add(std::string(bindings::ads::kAdPicturePrefix) + std::string(unit),
                          engine::render::Texture2D::fromPixels(
                              adPicture(kAdPictureWidth, kAdPictureHeight, p.from, p.to)));
  }
}

}  // namespace content
