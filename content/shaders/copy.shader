// The picture unchanged: what drawing a source into a destination without a material does.
@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, v_uv);
}
