// The Ling rig's distortion (LingCamera), drawn over one eye's half of the frame: a radial
// barrel distortion with the one coefficient _K1, scaled by _texScale so that the middle of the
// eye's left and right edges shows the middle of the source's edges.
//
// Let s be the picture's size in pixels and e = s / |s| its half-extents in units of its
// half-diagonal (for one eye of a W x H frame: the x and y of LingDistortionTexture). A pixel at
// uv (0 .. 1) lies p = (uv - 0.5) * 2 * e from the centre (the corners at distance 1). It shows
// the source at
//     uv_source = 0.5 + 0.5 * (p * (1 + _K1 * |p|^2) / e) * _texScale.xy
// and black where that falls outside the source. "k" and "kcube", which the rig also hands
// over, are the lens coefficients of the other rig; this viewer's distortion needs only _K1.
@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _texScale;
uniform float _K1;
out vec4 fragColor;
void main() {
  vec2 size = vec2(textureSize(_MainTex, 0));
  vec2 e = size / length(size);
  vec2 p = (v_uv - 0.5) * 2.0 * e;
  vec2 uv = 0.5 + 0.5 * (p * (1.0 + _K1 * dot(p, p)) / e) * _texScale.xy;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
  } else {
    fragColor = texture(_MainTex, uv);
  }
}
