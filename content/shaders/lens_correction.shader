// The lens pre-distortion of the rig's eye cameras (NewLensCorrection), drawn over one eye's
// viewport. A viewer's lens magnifies the picture more towards its rim, so each eye's image is
// drawn with the opposite, barrel-shaped distortion about the centre of its viewport, which in
// the lens-centred layout is the centre of its lens.
//
// Let s be the picture's size in pixels (the eye's viewport) and R half its shorter side. A
// pixel at uv (0 .. 1 across the viewport) lies p = (uv - 0.5) * s / R from the centre, r = |p|
// (r = 1 at the middle of the shorter sides). It shows the source at
//     uv_source = 0.5 + (uv - 0.5) * (1 + _k * r^2 + _kcube * r^3)
// and black where that falls outside the source. A source point r_s from the centre therefore
// lands at the r_d that solves r_d * (1 + _k * r_d^2 + _kcube * r_d^3) = r_s, on the same ray.
// With _k = _kcube = 0 the picture is unchanged.
@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform float _k;
uniform float _kcube;
out vec4 fragColor;
// Without a branch (a rasterizer shading pixels in lanes runs both sides of one), and sampled
// at the picture's only level, so no derivatives are needed for the dependent lookup.
void main() {
  vec2 size = vec2(textureSize(_MainTex, 0));
  vec2 p = (v_uv - 0.5) * size / (0.5 * min(size.x, size.y));
  float r2 = dot(p, p);
  vec2 uv = 0.5 + (v_uv - 0.5) * (1.0 + _k * r2 + _kcube * r2 * sqrt(r2));
  vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
  vec4 shown = textureLod(_MainTex, uv, 0.0);
  fragColor = mix(vec4(0.0, 0.0, 0.0, 1.0), shown, inside.x * inside.y);
}
