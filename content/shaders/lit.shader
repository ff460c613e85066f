// Meshes lit by the lamps that reach them and the ambient light: diffuse (Lambert) shading of
// the material's colour times its main texture. The fall-off is the renderer's lampFalloff.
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
uniform int u_lampCount;
uniform vec4 u_lampPosition[8];
uniform vec4 u_lampColor[8];
uniform vec4 u_lampDirection[8];
uniform vec4 u_lampShape[8];
out vec4 fragColor;

float falloff(float distance, float range) {
  if (range <= 0.0 || distance >= range) return 0.0;
  float q = (distance / range) * (distance / range);
  float window = 1.0 - q * q;
  return window * window / (1.0 + 25.0 * q);
}

void main() {
  vec3 normal = normalize(v_normal);
  vec3 light = u_ambient.rgb;
  for (int i = 0; i < 8; ++i) {
    if (i >= u_lampCount) break;
    vec3 toLamp;
    float strength = 1.0;
    if (u_lampPosition[i].w == 0.0) {
      toLamp = -normalize(u_lampPosition[i].xyz);
    } else {
      vec3 offset = u_lampPosition[i].xyz - v_worldPosition;
      float distance = length(offset);
      toLamp = offset / max(distance, 1e-6);
      strength = falloff(distance, u_lampShape[i].x);
      if (u_lampShape[i].w > 0.5) {
        float along = dot(-toLamp, normalize(u_lampDirection[i].xyz));
        strength *= smoothstep(u_lampShape[i].y, u_lampShape[i].z, along);
      }
    }
    light += u_lampColor[i].rgb * strength * max(dot(normal, toLamp), 0.0);
  }
  vec4 albedo = texture(_MainTex, v_uv) * _Color;
  fragColor = vec4(albedo.rgb * light, albedo.a);
}
