// The picture with every colour turned to its opposite (1 - value); alpha stays.
@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  vec4 color = texture(_MainTex, v_uv);
  fragColor = vec4(1.0 - color.rgb, color.a);
}
