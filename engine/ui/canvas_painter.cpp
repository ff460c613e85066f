#include "engine/ui/canvas_painter.h"

#include <array>

#include "engine/gui/font.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/world.h"

namespace engine::ui {
namespace {

// A canvas is one batch of triangles in world space, placed on the picture by one matrix; each
// vertex carries its quad's colour, radial fill and texture slot.
constexpr std::string_view kVertexShader = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_uvLocal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec3 a_slotFlags;
uniform mat4 _WorldToClip;
out vec4 v_uvLocal;
out vec4 v_color;
flat out vec3 v_slotFlags;
void main() {
  v_uvLocal = a_uvLocal;
  v_color = a_color;
  v_slotFlags = a_slotFlags;
  gl_Position = _WorldToClip * vec4(a_position, 1.0);
}
)";

// Radial fill (flag 1): the sector that starts at the origin's direction (flags / 4: 0 bottom,
// 1 right, 2 top, 3 left) and turns clockwise (flag 2) or not over `value` of the full turn,
// seen on the quad's face (x right, y up). The texture is the slot's; the gradients are taken
// before the choice, so every slot filters as its own draw would.
constexpr std::string_view kFragmentShader = R"(#version 300 es
precision highp float;
in vec4 v_uvLocal;
in vec4 v_color;
flat in vec3 v_slotFlags;
uniform sampler2D _Tex0;
uniform sampler2D _Tex1;
uniform sampler2D _Tex2;
uniform sampler2D _Tex3;
uniform sampler2D _Tex4;
uniform sampler2D _Tex5;
uniform sampler2D _Tex6;
uniform sampler2D _Tex7;
out vec4 fragColor;
const float kTurn = 6.28318530718;
vec4 sampleSlot(int slot, vec2 uv, vec2 dx, vec2 dy) {
  if (slot < 4) {
    if (slot < 2) return slot == 0 ? textureGrad(_Tex0, uv, dx, dy) : textureGrad(_Tex1, uv, dx, dy);
    return slot == 2 ? textureGrad(_Tex2, uv, dx, dy) : textureGrad(_Tex3, uv, dx, dy);
  }
  if (slot < 6) return slot == 4 ? textureGrad(_Tex4, uv, dx, dy) : textureGrad(_Tex5, uv, dx, dy);
  return slot == 6 ? textureGrad(_Tex6, uv, dx, dy) : textureGrad(_Tex7, uv, dx, dy);
}
void main() {
  vec2 uv = v_uvLocal.xy;
  vec2 dx = dFdx(uv);
  vec2 dy = dFdy(uv);
  int flags = int(v_slotFlags.y + 0.5);
  if ((flags & 1) != 0) {
    vec2 d = v_uvLocal.zw - vec2(0.5);
    int origin = flags / 4;
    vec2 o = origin == 0 ? vec2(0.0, -1.0)
           : origin == 1 ? vec2(1.0, 0.0)
           : origin == 2 ? vec2(0.0, 1.0)
           : vec2(-1.0, 0.0);
    float counterClockwise = atan(o.x * d.y - o.y * d.x, dot(o, d));
    float a = (flags & 2) != 0 ? -counterClockwise : counterClockwise;
    a = mod(a + kTurn, kTurn);
    if (dot(d, d) > 0.0 && a > v_slotFlags.z * kTurn) discard;
  }
  fragColor = sampleSlot(int(v_slotFlags.x + 0.5), uv, dx, dy) * v_color;
}
)";

constexpr std::array<std::string_view, render::VertexBatch::kTextureSlots> kSlotNames = {
    "_Tex0", "_Tex1", "_Tex2", "_Tex3", "_Tex4", "_Tex5", "_Tex6", "_Tex7"};

}  // namespace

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
    : device_(device), lookup_(std::move(lookup)), batch_(device) {}

bool CanvasPainter::ready() {
  if (material_) return true;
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
  if (!begin(worldToClip)) return false;
  // Drawn on its own, a canvas shows what it holds now, even twice in one frame.
  gatheredFrame_ = -1;
  add(canvas);
  end();
  return true;
}

bool CanvasPainter::begin(const Mat4& worldToClip) {
  if (!ready()) return false;
  vertices_.clear();
  slotCount_ = 0;
  material_->setMatrix("_WorldToClip", worldToClip);
  return true;
}

void CanvasPainter::add(const Canvas& canvas) {
  if (!material_ || !canvas.isActiveAndEnabled()) return;
  // Every camera of a frame (both eyes) draws the same world-space quads: they are gathered at
  // the first and taken from here at the others.
  const World& world = canvas.world();
  const std::int64_t frame = world.time().frameCount();
  if (frame != gatheredFrame_ || &world != gatheredWorld_) {
    gatheredFrame_ = frame;
    gatheredWorld_ = &world;
    gathered_.clear();
    gatheredQuads_.clear();
    gatheredTextures_.clear();
  }
  const Gathered* found = nullptr;
  for (const Gathered& g : gathered_) {
    if (g.canvas == &canvas) found = &g;
  }
  if (found == nullptr) {
    if (RectTransform* rect = canvas.rectTransform()) rect->updateLayout();
    const std::size_t begin = gatheredTextures_.size();
    paintTree(canvas.object(), true);
    gathered_.push_back({&canvas, begin, gatheredTextures_.size()});
    found = &gathered_.back();
  }
  for (std::size_t q = found->begin; q < found->end; ++q) {
    const float slot = static_cast<float>(slotOf(*gatheredTextures_[q]));
    for (std::size_t corner = 0; corner < 4; ++corner) {
      render::BatchVertex vertex = gatheredQuads_[q * 4 + corner];
      vertex.slot = slot;
      vertices_.push_back(vertex);
    }
    ++quadsDrawn_;
  }
}

void CanvasPainter::end() {
  if (material_) flush();
}

void CanvasPainter::paintTree(const Object& object, bool isRoot) {
  if (!object.activeInHierarchy()) return;
  if (const RectTransform* rect = RectTransform::of(object)) {
    const ElementParts& parts = rect->parts();
    if (parts.canvas && !isRoot && !parts.canvas->enabled()) return;
    rect->updateLayoutSelf();
    std::optional<float> alpha;
    for (const Graphic* graphic : parts.graphics) {
      if (!graphic->isActiveAndEnabled()) continue;
      if (!alpha) alpha = groupAlpha(object);
      if (*alpha <= 0.0f) break;
      quads_.clear();
      graphic->collectQuads(quads_);
      if (quads_.empty()) continue;
      const Mat4 model = object.transform().localToWorldMatrix();
      for (const UiQuad& quad : quads_) addQuad(quad, model, *alpha);
    }
  }
  const Transform& t = object.transform();
  for (std::size_t i = 0; i < t.childCount(); ++i) paintTree(t.child(i).object(), false);
}

int CanvasPainter::slotOf(const render::Texture& texture) {
  for (int i = 0; i < slotCount_; ++i) {
    if (*slots_[static_cast<std::size_t>(i)] == texture) return i;
  }
  // Every slot taken: what is gathered so far is drawn, and the batch starts again.
  if (slotCount_ == render::VertexBatch::kTextureSlots) flush();
  slots_[static_cast<std::size_t>(slotCount_)] = &texture;
  return slotCount_++;
}

void CanvasPainter::addQuad(const UiQuad& quad, const Mat4& model, float alpha) {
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
    texture = lookup_(*quad.texture);
  }
  const Vec4 origin = model * Vec4(quad.rect.x, quad.rect.y, 0.0f, 1.0f);
  const Vec3 across = Vec3(model[0]) * quad.rect.width;
  const Vec3 up = Vec3(model[1]) * quad.rect.height;
  const int flags = (quad.fill == QuadFill::Radial360 ? 1 : 0) + (quad.fillClockwise ? 2 : 0) +
                    4 * (quad.fillOrigin >= 0 && quad.fillOrigin <= 2 ? quad.fillOrigin : 3);
  const auto corner = [&](float u, float v) {
    render::BatchVertex vertex;
    vertex.position = Vec3(origin) + across * u + up * v;
    vertex.uv = Vec2(quad.uvRect.x + u * quad.uvRect.z, quad.uvRect.y + v * quad.uvRect.w);
    vertex.local = Vec2(u, v);
    vertex.color = Vec4(tint.r, tint.g, tint.b, tint.a);
    vertex.flags = static_cast<float>(flags);
    vertex.value = quad.fillAmount;
    return vertex;
  };
  gatheredQuads_.insert(gatheredQuads_.end(), {corner(0, 0), corner(1, 0), corner(0, 1), corner(1, 1)});
  gatheredTextures_.push_back(texture ? texture : &device_.whiteTexture());
}

void CanvasPainter::flush() {
  if (!vertices_.empty()) {
    for (int i = 0; i < slotCount_; ++i)
      material_->setTexture(kSlotNames[static_cast<std::size_t>(i)], *slots_[static_cast<std::size_t>(i)]);
    batch_.draw(vertices_, *material_);
  }
  vertices_.clear();
  slotCount_ = 0;
}

}  // namespace engine::ui
