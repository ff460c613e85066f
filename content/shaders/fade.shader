// A plain colour laid over what lies behind by its alpha, with no lighting: the intro's fade,
// a quad just in front of the camera whose "_Color" goes from clear to opaque black.
@blend alpha
@vertex
#version 300 es
layout(location = 0) in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
void main() {
  gl_Position = u_viewProjection * (u_model * vec4(a_position, 1.0));
}
@fragment
#version 300 es
precision highp float;
uniform vec4 _Color;
out vec4 fragColor;
void main() {
  fragColor = _Color;
}
