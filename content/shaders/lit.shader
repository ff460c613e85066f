// Meshes lit by the lamps that reach them and the ambient light: diffuse (Lambert) shading of
// the material's colour times its main texture. The fall-off is the renderer's lampFalloff.
@lamp_counts
@vertex
#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec3 a_normal;
uniform mat4 u_model;
uniform mat4 u_viewProjection;
uniform mat4 u_normalMatrix;
out vec3 v_worldPosition;
out vec3 v_normal;
out vec2 v_uv;
void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_worldPosition = world.xyz;
  v_normal = mat3(u_normalMatrix) * a_normal;
  v_uv = a_uv;
  gl_Position = u_viewProjection * world;
}
@fragment
#version 300 es
precision highp float;
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 u_ambient;
uniform vec4 u_lampPosition[8];
uniform vec4 u_lampColor[8];
uniform vec4 u_lampDirection[8];
uniform vec4 u_lampShape[8];
out vec4 fragColor;

// 1 / (1 + 25 q) times (1 - q²)², with q = (distance / range)², 0 from the range on.
float falloff(float squaredDistance, float inverseSquaredRange) {
  float q = min(squaredDistance * inverseSquaredRange, 1.0);
  float window = 1.0 - q * q;
  return window * window / (1.0 + 25.0 * q);
}

// The renderer hands over only the lamps that reach the object, sorted by kind and prepared
// (engine/render/renderer.h), and compiles this shader for each count of each kind it draws with
// (@lamp_counts): each loop has a fixed count, so it unrolls into straight code that reads every
// lamp's values from its own slot, and no body has a branch (a rasterizer that shades pixels in
// lanes would run both sides of each).
void main() {
  vec3 normal = normalize(v_normal);
  vec3 light = u_ambient.rgb;
  const int firstPoint = DIRECTIONAL_LAMPS;
  const int firstSpot = firstPoint + POINT_LAMPS;
  const int end = firstSpot + SPOT_LAMPS;
  for (int i = 0; i < firstPoint; ++i) {
    light += u_lampColor[i].rgb * max(dot(normal, u_lampPosition[i].xyz), 0.0);
  }
  for (int i = firstPoint; i < firstSpot; ++i) {
    vec3 offset = u_lampPosition[i].xyz - v_worldPosition;
    float squared = max(dot(offset, offset), 1e-12);
    float inverseDistance = inversesqrt(squared);
    float strength = falloff(squared, u_lampShape[i].x);
    light += u_lampColor[i].rgb * (strength * max(dot(normal, offset) * inverseDistance, 0.0));
  }
  for (int i = firstSpot; i < end; ++i) {
    vec3 offset = u_lampPosition[i].xyz - v_worldPosition;
    float squared = max(dot(offset, offset), 1e-12);
    vec3 toLamp = offset * inversesqrt(squared);
    vec4 shape = u_lampShape[i];
    float t = clamp(dot(toLamp, -u_lampDirection[i].xyz) * shape.y + shape.z, 0.0, 1.0);
    float strength = falloff(squared, shape.x) * (t * t * (3.0 - 2.0 * t));
    light += u_lampColor[i].rgb * (strength * max(dot(normal, toLamp), 0.0));
  }
  vec4 albedo = texture(_MainTex, v_uv) * _Color;
  fragColor = vec4(albedo.rgb * light, albedo.a);
}
