// L_DynaCam's filter: every texel of the output gets the mean colour of the whole picture, alpha
// included, so the lamps' sample at texel (0, 0) is the average light the screen gives off.
// Pictures up to 64 texels on a side are averaged texel by texel; along a longer side an even
// grid of 64 texel centres stands for the whole.
@fragment
#version 300 es
precision highp float;
precision highp int;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
const int kMaxSamples = 64;
void main() {
  ivec2 size = textureSize(_MainTex, 0);
  int columns = min(size.x, kMaxSamples);
  int rows = min(size.y, kMaxSamples);
  vec4 sum = vec4(0.0);
  for (int j = 0; j < rows; ++j) {
    int y = ((2 * j + 1) * size.y) / (2 * rows);
    for (int i = 0; i < columns; ++i) {
      int x = ((2 * i + 1) * size.x) / (2 * columns);
      sum += texelFetch(_MainTex, ivec2(x, y), 0);
    }
  }
  fragColor = sum / float(columns * rows);
}
