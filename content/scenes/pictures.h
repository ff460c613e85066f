#pragma once
// The pictures the scenes show, painted by our own code when the resources are registered, so
// nothing is read from a file: the intro's calibration picture and the cabin's ads sign.

#include "engine/math.h"
#include "engine/render/cpu_texture.h"

namespace content {

// A lens target for each eye, side by side: on a dark ground a faint grid, and in the middle of
// each half a white ring with a cross through its centre, where that eye's lens should sit; a
// thin line down the middle parts the halves. A size out of range gives a 1 x 1 picture.
engine::render::CpuTexture calibrationPicture(int width, int height);

// A banner in `accent` with light diagonal stripes and a dark border.
engine::render::CpuTexture adsPicture(int width, int height, const engine::Color& accent);

}  // namespace content
