#pragma once
// The pictures of the platform menu and of the ads, painted by our own code when the resources
// are registered, so nothing is read from a file. A size out of range gives a 1 x 1 picture.

#include "engine/math.h"
#include "engine/render/cpu_texture.h"

namespace content {

// The menu's settings button: a light cog with a dark hub on a transparent ground.
engine::render::CpuTexture settingsButtonPicture(int size);
// The divider between the eye images: an opaque light grey.
engine::render::CpuTexture dividerPicture(int width, int height);
// A ring on a transparent ground, for radial fills (the ads scene's loader, the wait circle).
engine::render::CpuTexture ringPicture(int size, const engine::Color& colour);
// A full-screen ad: a diagonal gradient from `from` to `to` with a large light disc right of
// centre and a bar across the lower third, like a product shot with its caption.
engine::render::CpuTexture adPicture(int width, int height, const engine::Color& from,
                                     const engine::Color& to);

}  // namespace content
