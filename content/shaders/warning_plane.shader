// The rig's warning plane, shown to a phone without gyroscope: diagonal yellow and black
// stripes, unlit, so it reads the same in any scene.
@vertex
#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
out vec2 v_uv;
void main() {
  v_uv = a_uv;
  gl_Position = u_viewProjection * (u_model * vec4(a_position, 1.0));
}
@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
out vec4 fragColor;
void main() {
  float stripe = step(0.5, fract((v_uv.x + v_uv.y) * 6.0));
  fragColor = mix(vec4(0.95, 0.8, 0.1, 1.0), vec4(0.05, 0.05, 0.05, 1.0), stripe);
}
