#pragma once
// What every quad shader speaks: the vertex stage the device draws quads with (vertices carry a
// clip-space position at attribute location 0, "a_position", vec2, and a texture coordinate at
// location 1, "a_uv", vec2, v up, passed on as "v_uv") and the name of the texture a blit draws
// from. Plain text, so code without the renderer (the C API) can hand it out too.

#include <string_view>

namespace engine::render {

inline constexpr std::string_view kStandardVertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

inline constexpr std::string_view kMainTextureName = "_MainTex";

}  // namespace engine::render
