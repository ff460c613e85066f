#include "engine/ui/canvas_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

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

// Radial fill (flag 1): the sector that starts at the origin's direction (flags / 4 & 3: 0
// bottom, 1 right, 2 top, 3 left) and turns clockwise (flag 2) or not over `value` of the full
// turn, seen on the quad's face (x right, y up). The texture is the slot's; the gradients are
// taken before the choice, so every slot filters as its own draw would. The colour leaves
// premultiplied by its alpha; flag 16 marks a texture that already is (the canvas atlas).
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
    int origin = (flags / 4) & 3;
    vec2 o = origin == 0 ? vec2(0.0, -1.0)
           : origin == 1 ? vec2(1.0, 0.0)
           : origin == 2 ? vec2(0.0, 1.0)
           : vec2(-1.0, 0.0);
    float counterClockwise = atan(o.x * d.y - o.y * d.x, dot(o, d));
    float a = (flags & 2) != 0 ? -counterClockwise : counterClockwise;
    a = mod(a + kTurn, kTurn);
    if (dot(d, d) > 0.0 && a > v_slotFlags.z * kTurn) discard;
  }
  vec4 c = sampleSlot(int(v_slotFlags.x + 0.5), uv, dx, dy) * v_color;
  fragColor = (flags & 16) != 0 ? c : vec4(c.rgb * c.a, c.a);
}
)";

constexpr std::array<std::string_view, render::VertexBatch::kTextureSlots> kSlotNames = {
    "_Tex0", "_Tex1", "_Tex2", "_Tex3", "_Tex4", "_Tex5", "_Tex6", "_Tex7"};

constexpr int kPremultipliedFlag = 16;
// The atlas is this wide and grows in height up to as much, by powers of two from the least.
constexpr int kAtlasSide = 2048;
constexpr int kLeastAtlasHeight = 256;
// Corners this far (canvas units) from the canvas's plane still count as in it.
constexpr float kFlatness = 1e-3f;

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
    : device_(device), lookup_(std::move(lookup)), batch_(device) {}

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

void CanvasPainter::Gathered::begin() {
  count = 0;
  differs = false;
}

void CanvasPainter::Gathered::add(const render::BatchVertex (&quad)[4],
                                  const render::Texture& texture, Source source) {
  const std::size_t q = count++;
  if (q < textures.size()) {
    textures[q] = &texture;
    // Bit for bit: a canvas that gathers the same corners shows the same picture.
    if (sources[q] == source && std::memcmp(&corners[q * 4], quad, sizeof(quad)) == 0) return;
    differs = true;
    sources[q] = source;
    std::copy(std::begin(quad), std::end(quad), corners.begin() + static_cast<std::ptrdiff_t>(q * 4));
    return;
  }
  differs = true;
  textures.push_back(&texture);
  sources.push_back(source);
  corners.insert(corners.end(), std::begin(quad), std::end(quad));
}

void CanvasPainter::Gathered::end() {
  if (count == textures.size()) return;
  differs = true;
  textures.resize(count);
  sources.resize(count);
  corners.resize(count * 4);
}

bool CanvasPainter::paint(const Canvas& canvas, const Mat4& worldToClip) {
  if (!begin(worldToClip)) return false;
  // Drawn on its own, a canvas shows what it holds now, even twice in one frame, and directly.
  for (Entry& entry : entries_) {
    if (entry.canvas == &canvas) entry.frame = entry.prepared = -1;
  }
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

CanvasPainter::Entry& CanvasPainter::gather(const Canvas& canvas, bool local) {
  const World& world = canvas.world();
  const std::int64_t frame = world.time().frameCount();
  if (&world != frameWorld_) {
    entries_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
  }
  if (frame != frame_ || &world != frameWorld_) {
    frame_ = frame;
    frameWorld_ = &world;
    // Canvases gone for more than a frame give their entries up; their atlas places stay
    // taken until the atlas is packed again.
    std::erase_if(entries_, [&](const Entry& e) { return e.frame < frame - 1; });
  }
  Entry* entry = nullptr;
  for (Entry& e : entries_) {
    if (e.canvas == &canvas) entry = &e;
  }
  if (entry == nullptr) {
    entry = &entries_.emplace_back();
    entry->canvas = &canvas;
  }
  if (entry->frame == frame && entry->local == local) return *entry;
  const bool sameSpace = entry->frame >= 0 && entry->local == local;
  entry->frame = frame;
  entry->local = local;
  entry->now.begin();
  if (RectTransform* rect = canvas.rectTransform()) rect->updateLayout();
  page_ = nullptr;
  entry->toWorld = canvas.object().transform().localToWorldMatrix();
  paintTree(canvas.object(), true, local ? Mat4(1.0f) : entry->toWorld, 1.0f, entry->now);
  entry->now.end();
  // What the atlas holds for the canvas is stale once anything differs.
  if (!sameSpace || entry->now.differs) entry->drawn = false;
  if (local) {
    Vec4 bounds(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest());
    bool flat = !entry->now.corners.empty();
    for (const render::BatchVertex& v : entry->now.corners) {
      bounds = Vec4(std::min(bounds.x, v.position.x), std::min(bounds.y, v.position.y),
                    std::max(bounds.z, v.position.x), std::max(bounds.w, v.position.y));
      flat = flat && std::abs(v.position.z) <= kFlatness;
    }
    entry->flat = flat;
    entry->bounds = flat ? bounds : Vec4(0.0f);
  }
  return *entry;
}

float CanvasPainter::densityFor(const Entry& entry, const render::CameraView& view) const {
  const Mat4 toCamera = view.worldToCamera * entry.toWorld;
  const Vec4 b = entry.bounds;
  float nearest = std::numeric_limits<float>::max();
  int inFront = 0;
  for (const Vec2 corner : {Vec2(b.x, b.y), Vec2(b.z, b.y), Vec2(b.x, b.w), Vec2(b.z, b.w)}) {
    const float z = (toCamera * Vec4(corner, 0.0f, 1.0f)).z;
    if (z > 1e-3f) {
      ++inFront;
      nearest = std::min(nearest, z);
    }
  }
  const bool perspective = view.projection[3][3] == 0.0f;
  if (perspective && inFront == 0) return 0.0f;
  // Through the camera's plane the picture would need every density at once.
  if (perspective && inFront < 4) return std::numeric_limits<float>::infinity();
  const float depth = perspective ? nearest : 1.0f;
  const float perWorldUnit =
      std::max(0.5f * static_cast<float>(view.viewport.width) * std::abs(view.projection[0][0]),
               0.5f * static_cast<float>(view.viewport.height) * std::abs(view.projection[1][1])) /
      depth;
  const float perCanvasUnit =
      perWorldUnit * std::max(glm::length(Vec3(entry.toWorld[0])), glm::length(Vec3(entry.toWorld[1])));
  if (!(perCanvasUnit > 0.0f) || !std::isfinite(perCanvasUnit)) return 0.0f;
  // Up to the next half power of two: never magnified, a small move keeps the picture.
  const float steps = std::clamp(std::ceil(2.0f * std::log2(perCanvasUnit)), -16.0f, 16.0f);
  return std::exp2(0.5f * steps);
}

void CanvasPainter::prepare(const render::CameraView& view,
                            std::span<const Canvas* const> canvases) {
  if (!ready() || device_.target() == nullptr) return;
  const auto atlasCandidate = [](const Canvas& c) {
    return c.renderMode() == RenderMode::WorldSpace && c.isActiveAndEnabled();
  };
  for (const Canvas* canvas : canvases) {
    if (atlasCandidate(*canvas)) gather(*canvas, true);
  }
  const int side = std::min(kAtlasSide, device_.maxTextureSize());
  wanted_.clear();
  for (Entry& e : entries_) {
    if (e.frame != frame_ || e.prepared == frame_ || !e.local) continue;
    bool seen = false;
    for (const Canvas* canvas : canvases) seen = seen || canvas == e.canvas;
    if (!seen) continue;
    // The first camera of the frame that draws the canvas chooses its density.
    e.prepared = frame_;
    e.atlas = false;
    if (!e.flat) continue;
    float density = densityFor(e, view);
    if (density == 0.0f) density = e.density;
    if (!(density > 0.0f) || !std::isfinite(density)) continue;
    const int width = static_cast<int>(std::ceil((e.bounds.z - e.bounds.x) * density)) + 2;
    const int height = static_cast<int>(std::ceil((e.bounds.w - e.bounds.y) * density)) + 2;
    if (width > side || height > side) continue;
    e.atlas = true;
    if (density != e.density) e.drawn = false;
    e.density = density;
    e.size = {width, height};
    if (!e.placed || e.place.width < width || e.place.height < height) {
      e.placed = false;
      e.drawn = false;
    }
    if (!e.drawn) wanted_.push_back(&e);
  }
  place(side);
  drawIntoAtlas();
}

void CanvasPainter::place(int side) {
  const auto fit = [&](Entry& e) {
    if (shelfX_ + e.size.x > side) {
      shelfY_ += shelfHeight_;
      shelfX_ = 0;
      shelfHeight_ = 0;
    }
    if (!atlas_ || shelfX_ + e.size.x > atlas_->width() || shelfY_ + e.size.y > atlas_->height())
      return false;
    e.place = {shelfX_, shelfY_, e.size.x, e.size.y};
    e.placed = true;
    shelfX_ += e.size.x;
    shelfHeight_ = std::max(shelfHeight_, e.size.y);
    return true;
  };
  bool fits = true;
  for (Entry* e : wanted_) {
    if (!e->placed && !fit(*e)) fits = false;
  }
  if (fits) return;
  // Packed again from the start, every canvas of this frame, in an atlas tall enough for them.
  wanted_.clear();
  int x = 0, y = 0, row = 0;
  for (Entry& e : entries_) {
    e.placed = false;
    e.drawn = false;
    if (e.prepared != frame_ || !e.atlas) continue;
    wanted_.push_back(&e);
    if (x + e.size.x > side) {
      y += row;
      x = 0;
      row = 0;
    }
    x += e.size.x;
    row = std::max(row, e.size.y);
  }
  int height = kLeastAtlasHeight;
  while (height < y + row && height < side) height *= 2;
  height = std::min(height, side);
  if (!atlas_ || atlas_->width() != side || atlas_->height() < height) {
    atlas_.reset();
    atlas_ = render::RenderTexture::create(device_, side, height);
  }
  shelfX_ = shelfY_ = shelfHeight_ = 0;
  for (Entry* e : wanted_) {
    if (!fit(*e)) e->atlas = false;
  }
}

void CanvasPainter::drawIntoAtlas() {
  if (!atlas_) {
    for (Entry* e : wanted_) e->atlas = false;
    return;
  }
  bool any = false;
  for (const Entry* e : wanted_) any = any || (e->atlas && e->placed);
  if (!any) return;
  const render::RenderTexture target = *device_.target();
  const render::PixelRect viewport = device_.viewport();
  device_.setTarget(*atlas_);
  // Each waiting place cleared, or the whole atlas at once when every place is waiting.
  std::size_t waiting = 0, placed = 0;
  for (const Entry* e : wanted_) waiting += e->atlas && e->placed ? 1 : 0;
  for (const Entry& e : entries_) placed += e.placed ? 1 : 0;
  for (const Entry* e : wanted_) {
    if (waiting == placed || !e->atlas || !e->placed) continue;
    device_.setViewport(e->place);
    device_.clear(Color(0.0f, 0.0f, 0.0f, 0.0f), false);
  }
  device_.setViewport({0, 0, atlas_->width(), atlas_->height()});
  if (waiting == placed) device_.clear(Color(0.0f, 0.0f, 0.0f, 0.0f), false);
  // Canvas units to the atlas's clip space, every waiting canvas in one draw.
  vertices_.clear();
  slotCount_ = 0;
  material_->setMatrix("_WorldToClip", Mat4(1.0f));
  const float toClipX = 2.0f / static_cast<float>(atlas_->width());
  const float toClipY = 2.0f / static_cast<float>(atlas_->height());
  for (Entry* e : wanted_) {
    if (!e->atlas || !e->placed) continue;
    const Gathered& g = e->now;
    for (std::size_t q = 0; q < g.textures.size(); ++q) {
      const float slot = static_cast<float>(slotOf(*g.textures[q]));
      for (std::size_t corner = 0; corner < 4; ++corner) {
        render::BatchVertex v = g.corners[q * 4 + corner];
        const float px = static_cast<float>(e->place.x + 1) + (v.position.x - e->bounds.x) * e->density;
        const float py = static_cast<float>(e->place.y + 1) + (v.position.y - e->bounds.y) * e->density;
        v.position = Vec3(px * toClipX - 1.0f, py * toClipY - 1.0f, 0.0f);
        v.slot = slot;
        vertices_.push_back(v);
      }
    }
    e->drawn = true;
    ++atlasRenders_;
  }
  flush();
  device_.setTarget(target);
  device_.setViewport(viewport);
}

void CanvasPainter::add(const Canvas& canvas) {
  if (!material_ || !canvas.isActiveAndEnabled()) return;
  // Every camera of a frame (both eyes) draws the same quads: they are gathered at the first
  // and taken from here at the others.
  Entry& e = gather(canvas, canvas.renderMode() == RenderMode::WorldSpace);
  quadsDrawn_ += static_cast<int>(e.now.textures.size());
  if (e.local && e.prepared == frame_ && e.atlas && e.drawn && atlas_) {
    const Vec4 b = e.bounds;
    const float width = b.z - b.x;
    const float height = b.w - b.y;
    const float atlasWidth = static_cast<float>(atlas_->width());
    const float atlasHeight = static_cast<float>(atlas_->height());
    const Vec2 uv0(static_cast<float>(e.place.x + 1) / atlasWidth,
                   static_cast<float>(e.place.y + 1) / atlasHeight);
    const Vec2 uvSize(width * e.density / atlasWidth, height * e.density / atlasHeight);
    const float slot = static_cast<float>(slotOf(atlas_->color()));
    for (const Vec2 corner : {Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(1, 1)}) {
      render::BatchVertex v;
      v.position = Vec3(e.toWorld * Vec4(b.x + corner.x * width, b.y + corner.y * height, 0.0f, 1.0f));
      v.uv = uv0 + corner * uvSize;
      v.local = corner;
      v.slot = slot;
      v.flags = static_cast<float>(kPremultipliedFlag);
      vertices_.push_back(v);
    }
    return;
  }
  for (std::size_t q = 0; q < e.now.textures.size(); ++q) {
    const float slot = static_cast<float>(slotOf(*e.now.textures[q]));
    for (std::size_t corner = 0; corner < 4; ++corner) {
      render::BatchVertex v = e.now.corners[q * 4 + corner];
      if (e.local) v.position = Vec3(e.toWorld * Vec4(v.position, 1.0f));
      v.slot = slot;
      vertices_.push_back(v);
    }
  }
}

void CanvasPainter::end() {
  if (material_) flush();
}

void CanvasPainter::paintTree(const Object& object, bool isRoot, const Mat4& parent,
                              float parentAlpha, Gathered& into) {
  if (!object.activeInHierarchy()) return;
  const RectTransform* rect = RectTransform::of(object);
  const ElementParts* parts = rect ? &rect->parts() : nullptr;
  if (parts) {
    if (parts->canvas && !isRoot && !parts->canvas->enabled()) return;
    rect->updateLayoutSelf();
  }
  // Each element's matrix from its parent's, placed by the layout just brought up to date.
  const Transform& t = object.transform();
  const Mat4 model =
      isRoot ? parent : parent * trs(t.localPosition(), t.localRotation(), t.localScale());
  // The groups' fade, carried down as well: an element's own groups times its parent's fade,
  // unless one of its groups ignores the groups above.
  float alpha = 1.0f;
  if (isRoot || !parts) {
    alpha = groupAlpha(object);
  } else {
    bool ignoreParents = false;
    for (const CanvasGroup* group : parts->groups) {
      if (!group->isActiveAndEnabled()) continue;
      alpha *= clamp01(group->alpha);
      ignoreParents = ignoreParents || group->ignoreParentGroups;
    }
    if (!ignoreParents) alpha *= parentAlpha;
  }
  if (parts && alpha > 0.0f) {
    for (const Graphic* graphic : parts->graphics) {
      if (!graphic->isActiveAndEnabled()) continue;
      quads_.clear();
      graphic->collectQuads(quads_);
      for (const UiQuad& quad : quads_) addQuad(quad, model, alpha, into);
    }
  }
  for (std::size_t i = 0; i < t.childCount(); ++i)
    paintTree(t.child(i).object(), false, model, alpha, into);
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

void CanvasPainter::addQuad(const UiQuad& quad, const Mat4& model, float alpha, Gathered& into) {
  if (quad.rect.width <= 0.0f || quad.rect.height <= 0.0f) return;
  Color tint = quad.color;
  tint.a *= alpha;
  if (tint.a <= 0.0f) return;
  const render::Texture* texture = nullptr;
  Source source;
  if (quad.glyphPage) {
    // A label's glyphs mostly share a page: asked once while the page stays as it is.
    if (quad.glyphPage != page_ || quad.glyphPage->changes() != pageChanges_) {
      page_ = quad.glyphPage;
      pageChanges_ = page_->changes();
      pageTexture_ = quad.glyphPage->texture(device_);
    }
    texture = pageTexture_;
    // A glyph whose page cannot reach the GPU would show as a solid box; leave it out.
    if (!texture) return;
    source = {quad.glyphPage, pageChanges_};
  } else if (quad.texture) {
    if (lookup_) texture = lookup_(*quad.texture);
    source = {quad.texture, quad.texture->version()};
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
  const render::BatchVertex corners[4] = {corner(0, 0), corner(1, 0), corner(0, 1), corner(1, 1)};
  into.add(corners, texture ? *texture : device_.whiteTexture(), source);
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
