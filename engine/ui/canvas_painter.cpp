/*
 * Draws a canvas by walking its object tree and turning each graphic's quads into device draws.
 * paint builds the shader on first use and updates the layout, paintTree recurses parent first so
 * that children land on top, and paintQuad sets the shader parameters and draws. The material and
 * the quad list are shared by all draws and refilled each time, so a quad's parameters must be set
 * in full before its draw.
 */
#include "engine/ui/canvas_painter.h"

#include "engine/gui/font.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// The device's quad gives each corner a coordinate 0 .. 1 over the quad; the quad is placed
// from that alone, so any plane in the scene can be drawn through one matrix.
constexpr std::string_view kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
uniform mat4 _QuadToClip;
uniform vec4 _UvRect;
out vec2 v_local;
out vec2 v_uv;
void main() {
  v_local = a_uv;
  v_uv = _UvRect.xy + a_uv * _UvRect.zw;
  gl_Position = _QuadToClip * vec4(a_uv, 0.0, 1.0);
}
)";

// Radial fill: the sector that starts at the origin's direction and turns clockwise (or not)
// over _FillAmount of the full turn, seen on the quad's face (x right, y up).
constexpr std::string_view kFragmentShader = R"(#version 300 es
precision highp float;
in vec2 v_local;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform int _Fill;
uniform int _FillOrigin;
uniform int _FillClockwise;
uniform float _FillAmount;
out vec4 fragColor;
const float kTurn = 6.28318530718;
void main() {
  if (_Fill == 1) {
    vec2 d = v_local - vec2(0.5);
    vec2 o = _FillOrigin == 0 ? vec2(0.0, -1.0)
           : _FillOrigin == 1 ? vec2(1.0, 0.0)
           : _FillOrigin == 2 ? vec2(0.0, 1.0)
           : vec2(-1.0, 0.0);
    float counterClockwise = atan(o.x * d.y - o.y * d.x, dot(o, d));
    float a = _FillClockwise == 1 ? -counterClockwise : counterClockwise;
    a = mod(a + kTurn, kTurn);
    if (dot(d, d) > 0.0 && a > _FillAmount * kTurn) discard;
  }
  fragColor = texture(_MainTex, v_uv) * _Color;
}
)";

}  // namespace

// Maps 0 .. width and 0 .. height to -1 .. 1: at width 1920, x = 960 becomes 960 * 2 / 1920 - 1 =
// 0. A screen without area gets the identity, which avoids dividing by zero.
Mat4 screenToClip(float width, float height) {
  Mat4 m(1.0f);
  if (width <= 0.0f || height <= 0.0f) return m;
  m[0][0] = 2.0f / width;
  m[1][1] = 2.0f / height;
  m[3][0] = -1.0f;
  m[3][1] = -1.0f;
  return m;
}

CanvasPainter::CanvasPainter(render::GraphicsDevice& device, TextureLookup lookup)
    : device_(device), lookup_(std::move(lookup)) {}

bool CanvasPainter::ready() {
  if (material_) return true;
  // A failed build is remembered, so the compile and its error message are not repeated every
  // frame.
  if (failed_) return false;
  auto shader = render::Shader::compile(device_, "UI/Default", kVertexShader, kFragmentShader);
  if (!shader) {
    failed_ = true;
    log::error("The UI shader cannot be built; canvases are not drawn");
    return false;
  }
  material_.emplace(*shader);
  return true;
}

bool CanvasPainter::paint(const Canvas& canvas, const Mat4& worldToClip) {
  if (!ready()) return false;
  // A disabled canvas counts as success: false is kept for a missing shader.
  if (!canvas.isActiveAndEnabled()) return true;
  if (RectTransform* rect = canvas.rectTransform()) rect->updateLayout();
  paintTree(canvas.object(), worldToClip, true);
  return true;
}

void CanvasPainter::paintTree(const Object& object, const Mat4& worldToClip, bool isRoot) {
  if (!object.activeInHierarchy()) return;
  if (const RectTransform* rect = RectTransform::of(object)) {
    const ElementParts& parts = rect->parts();
    // Returning here skips the whole subtree of a disabled nested canvas. The root was already
    // checked in paint.
    if (parts.canvas && !isRoot && !parts.canvas->enabled()) return;
    rect->updateLayoutSelf();
    std::optional<float> alpha;
    for (const Graphic* graphic : parts.graphics) {
      if (!graphic->isActiveAndEnabled()) continue;
      // The group walk runs at most once per object, and not at all for objects without an enabled
      // graphic.
      if (!alpha) alpha = groupAlpha(object);
      // Ends only this object's graphics. The children are still visited, because a group below
      // that ignores its parent groups can be visible under a fully faded one.
      if (*alpha <= 0.0f) break;
      // collectQuads fills a list that keeps its capacity between graphics; without the clear, the
      // previous graphic's quads would be drawn again.
      quads_.clear();
      graphic->collectQuads(quads_);
      if (quads_.empty()) continue;
      const Mat4 model = object.transform().localToWorldMatrix();
      for (const UiQuad& quad : quads_) paintQuad(quad, model, worldToClip, *alpha);
    }
  }
  const Transform& t = object.transform();
  for (std::size_t i = 0; i < t.childCount(); ++i) paintTree(t.child(i).object(), worldToClip, false);
}

void CanvasPainter::paintQuad(const UiQuad& quad, const Mat4& model, const Mat4& worldToClip,
                              float alpha) {
  if (quad.rect.width <= 0.0f || quad.rect.height <= 0.0f) return;
  Color tint = quad.color;
  tint.a *= alpha;
  if (tint.a <= 0.0f) return;
  const render::Texture* texture = nullptr;
  if (quad.glyphPage) {
    texture = quad.glyphPage->texture(device_);
    // A glyph whose page cannot reach the GPU would show as a solid box; leave it out.
    if (!texture) return;
  } else if (quad.texture && lookup_) {
    // When the lookup gives none, texture stays null and the quad is still drawn, unlike a glyph.
    texture = lookup_(*quad.texture);
  }
  // Stretches the unit quad over the rectangle: with x = 10 and width = 100, corner 0 lands at 10
  // and corner 1 at 110 in the object's local space.
  Mat4 placement(1.0f);
  placement[0][0] = quad.rect.width;
  placement[1][1] = quad.rect.height;
  placement[3][0] = quad.rect.x;
  placement[3][1] = quad.rect.y;

  render::ShaderParameters& m = *material_;
  // Read from right to left: unit quad to local rectangle, local to world, world to clip space.
  m.setMatrix("_QuadToClip", worldToClip * model * placement);
  m.setVector("_UvRect", quad.uvRect);
  m.setInt("_Fill", quad.fill == QuadFill::Radial360 ? 1 : 0);
  m.setInt("_FillOrigin", quad.fillOrigin);
  m.setInt("_FillClockwise", quad.fillClockwise ? 1 : 0);
  m.setFloat("_FillAmount", quad.fillAmount);

  render::QuadDraw draw;
  const render::PixelRect viewport = device_.viewport();
  // The vertex shader places corners from a_uv alone and never reads a_position, so this size does
  // not affect where the quad lands.
  draw.size = Vec2(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
  draw.tint = tint;
  draw.texture = texture;
  draw.blend = render::BlendMode::Alpha;
  if (device_.drawQuad(draw, m)) ++quadsDrawn_;
}

}  // namespace engine::ui
