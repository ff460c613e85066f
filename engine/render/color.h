#pragma once
// Colours in the render layer: r, g, b, a as floats, 0 .. 1 in 8-bit targets. The same GLM
// vector the rest of the engine calls a colour, so values pass between layers unconverted.

#include <glm/vec4.hpp>

namespace engine::render {

using Color = glm::vec4;

}  // namespace engine::render
