/*
 * Records drawing calls as a list of parallelograms and replays them on the device at the end of
 * the pass. Labels, boxes, buttons, textures and lines all end in pushParallelogram, which applies
 * the current matrix and colour at the moment of the call, so changing either later leaves earlier
 * commands as they were. Pointer state runs beside this: beginFrame turns input into a press that
 * may last many frames and a click that lasts one pass, and buttons test both through the inverse
 * matrix. Glyph commands hold raw pointers to font pages, so a replaced font is kept until the
 * commands are gone. The replay sends right-angled shapes to the device's own quad and skewed ones
 * through a small shader.
 */
#include "engine/gui/gui.h"

#include <cmath>
#include <string>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "engine/log.h"

namespace engine::gui {
namespace {

// Reads the same as left, bottom, right, top and as offset plus size, which is why it serves both
// as a region and as a uvRect. Other regions need converting, as pushParallelogram does.
constexpr glm::vec4 kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kDegreesPerRadian = 57.29577951308232f;

// A parallelogram for the device's quad needs its edges at right angles, up to this fraction of
// their lengths' product; anything more skewed goes through the parallelogram program.
constexpr float kRightAngleTolerance = 1e-4f;

// a_uv also serves as the position inside the shape: (0, 0) lands on u_corner and (1, 1) on the
// corner plus both edges. The corner and edges must therefore arrive in clip space already.
constexpr std::string_view kParallelogramVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
uniform vec2 u_corner;
uniform vec2 u_edge1;
uniform vec2 u_edge2;
uniform vec4 u_uvRect;
out vec2 v_uv;
void main() {
  v_uv = u_uvRect.xy + a_uv * u_uvRect.zw;
  gl_Position = vec4(u_corner + a_uv.x * u_edge1 + a_uv.y * u_edge2, 0.0, 1.0);
}
)";

// drawSheared sets just the u_ uniforms of the vertex stage; texture and tint travel in the
// QuadDraw it passes on.
constexpr std::string_view kParallelogramFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, v_uv) * _Color;
}
)";

// The third component of 1 lets the translation column take effect. There is no division by the
// result's third component, so the matrix must keep its last row at 0 0 1.
glm::vec2 transformPoint(const glm::mat3& m, glm::vec2 p) {
  const glm::vec3 r = m * glm::vec3(p, 1.0f);
  return {r.x, r.y};
}

// The third component of 0 cancels the translation, as an edge or direction must turn and scale
// but not move.
glm::vec2 transformVector(const glm::mat3& m, glm::vec2 v) {
  const glm::vec3 r = m * glm::vec3(v, 0.0f);
  return {r.x, r.y};
}

glm::mat3 translation(glm::vec2 offset) {
  glm::mat3 m(1.0f);
  m[2] = glm::vec3(offset, 1.0f);
  return m;
}

// Compares which control block the pointers share, not an address, so a new context placed where
// an old one was still counts as different. An empty or expired first argument matches nothing,
// which makes the first use build its resources.
bool sameDevice(const std::weak_ptr<render::ContextLifetime>& a,
                const std::weak_ptr<render::ContextLifetime>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

// Padding wider than the rectangle leaves size 0, not a negative one: width 10 with 8 on each side
// gives width 0 at x + 8.
Rect inset(const Rect& rect, const RectOffset& padding) {
  const Rect r = rect.normalized();
  return {r.x + padding.left, r.y + padding.top,
          std::max(0.0f, r.width - padding.left - padding.right),
          std::max(0.0f, r.height - padding.top - padding.bottom)};
}

}  // namespace

// font_ is dereferenced without a check elsewhere, so it must not be null: a missing font is
// replaced here, and setFont ignores null.
Gui::Gui(std::shared_ptr<Font> font)
    : font_(font ? std::move(font) : std::make_shared<Font>()) {}

Gui::~Gui() = default;

void Gui::beginHook() {
  color_ = render::Color(1.0f);
  matrix_ = glm::mat3(1.0f);
}

void Gui::beginFrame(World& world) {
  screenWidth_ = world.device().screenWidth();
  screenHeight_ = world.device().screenHeight();
  commands_.clear();
  retiredFonts_.clear();
  overflowLogged_ = false;
  color_ = render::Color(1.0f);
  matrix_ = glm::mat3(1.0f);
  // The click belongs to one pass, but press_ and pointer_ are kept, since a press usually starts
  // and ends in different frames.
  click_.reset();
  clickTaken_ = false;

  const Input& input = world.input();
  const auto toGui = [&](glm::vec2 p) {
    // Input has y up from the bottom edge: on a screen 600 high, y 590 becomes 10.
    return glm::vec2(p.x, static_cast<float>(screenHeight_) - p.y);
  };

  if (!input.simulateMouseWithTouches()) {
    if (press_ && press_->touch) {
      bool listed = false;
      for (const Touch& touch : input.touches()) {
        if (touch.fingerId != press_->fingerId) continue;
        listed = true;
        pointer_ = toGui(touch.position);
        if (touch.phase == TouchPhase::Ended) {
          click_ = Click{press_->start, pointer_};
          press_.reset();
        } else if (touch.phase == TouchPhase::Cancelled) {
          press_.reset();
        }
        break;
      }
      // A finger that vanished without ending (the input source was replaced) ends nothing.
      if (!listed) press_.reset();
    }
    // Runs after the old press is settled, so one finger can lift and another start a press in the
    // same frame.
    if (!press_) {
      for (const Touch& touch : input.touches()) {
        if (touch.phase != TouchPhase::Began) continue;
        pointer_ = toGui(touch.position);
        press_ = Press{true, touch.fingerId, pointer_};
        break;
      }
    }
  } else if (press_ && press_->touch) {
    // Touches now act as the mouse, so the finger's press is abandoned. Left in place it would
    // stay forever, as the mouse code below handles neither a touch press nor a new one while
    // press_ is set.
    press_.reset();
  }

  const glm::vec2 mouse = toGui(input.mousePosition());
  if (press_ && !press_->touch) {
    pointer_ = mouse;
    // The release is tested before the held state. A button that is neither released this frame
    // nor held means the release was missed, and the press is dropped without a click.
    if (input.mouseButtonUp(0)) {
      click_ = Click{press_->start, mouse};
      press_.reset();
    } else if (!input.mouseButtonHeld(0)) {
      press_.reset();
    }
  }
  // Checked again because the release above may have just cleared press_. While a finger holds the
  // press this is skipped, so pointer_ stays with the finger and not the mouse.
  if (!press_) {
    pointer_ = mouse;
    if (input.mouseButtonDown(0)) press_ = Press{false, -1, mouse};
  }
}

void Gui::rotateAroundPivot(float degrees, glm::vec2 pivot) {
  const float radians = degrees / kDegreesPerRadian;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // Columns: x maps to (c, s), y to (-s, c); with y pointing down that turns clockwise.
  const glm::mat3 rotation(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
  // Read from right to left: the existing matrix, the pivot moved to the origin, the turn, the
  // pivot moved back. With 90 degrees about (100, 100), the point (110, 100) goes to (100, 110),
  // below the pivot.
  matrix_ = translation(pivot) * rotation * translation(-pivot) * matrix_;
}

void Gui::setFont(std::shared_ptr<Font> font) {
  if (!font || font == font_) return;
  retiredFonts_.push_back(std::move(font_));
  font_ = std::move(font);
}

// Stores the shape after the matrix, with the region rewritten as a start and a step: the whole
// texture (0, 0, 1, 1) becomes (0, 1, 1, -1), starting at the top, with u growing by 1 along edge1
// and v falling by 1 along edge2.
void Gui::pushParallelogram(glm::vec2 origin, glm::vec2 edge1, glm::vec2 edge2,
                            const glm::vec4& region, const render::Color& tint,
                            const render::Texture* texture, GlyphPage* page,
                            render::BlendMode blend) {
  if (commands_.size() >= kMaxCommands) {
    if (!overflowLogged_) {
      overflowLogged_ = true;
      log::error("Gui: more than " + std::to_string(kMaxCommands) +
                 " draws in one pass; the rest are dropped (is beginFrame called every frame?)");
    }
    return;
  }
  Command& command = commands_.emplace_back();
  command.origin = transformPoint(matrix_, origin);
  command.edge1 = transformVector(matrix_, edge1);
  command.edge2 = transformVector(matrix_, edge2);
  // The origin is the region's upper-left corner; v falls along edge2, which points down.
  command.uv = {region.x, region.w, region.z - region.x, region.y - region.w};
  command.tint = tint;
  // The command holds its own Texture object, so the caller's pointer need not outlast the call.
  // The page stays a pointer, and its texture is looked up at render time, when a device is at
  // hand.
  if (texture != nullptr) command.texture = *texture;
  command.page = page;
  command.blend = blend;
}

// Sizes keep their sign: a negative width gives an edge1 that runs left, which mirrors the
// picture.
void Gui::pushQuad(const Rect& rect, const glm::vec4& region, const render::Color& tint,
                   const render::Texture* texture, GlyphPage* page, render::BlendMode blend) {
  pushParallelogram({rect.x, rect.y}, {rect.width, 0.0f}, {0.0f, rect.height}, region, tint,
                    texture, page, blend);
}

void Gui::drawTexture(const Rect& rect, const render::Texture* texture, ScaleMode scaleMode,
                      bool alphaBlend) {
  if (texture == nullptr) return;
  const float width = std::abs(rect.width);
  const float height = std::abs(rect.height);
  if (width <= 0.0f || height <= 0.0f) return;
  const float textureAspect =
      static_cast<float>(texture->width()) / static_cast<float>(texture->height());
  const float rectAspect = width / height;
  Rect target = rect;
  glm::vec4 region = kWholeTexture;
  switch (scaleMode) {
    case ScaleMode::StretchToFill:
      break;
    case ScaleMode::ScaleAndCrop:
      // A 200 by 100 texture in a square rectangle has aspect 2 against 1, so half of it is shown:
      // u from 0.25 to 0.75, with the full height.
      if (textureAspect > rectAspect) {
        const float shown = rectAspect / textureAspect;
        region.x = (1.0f - shown) * 0.5f;
        region.z = region.x + shown;
      } else {
        const float shown = textureAspect / rectAspect;
        region.y = (1.0f - shown) * 0.5f;
        region.w = region.y + shown;
      }
      break;
    case ScaleMode::ScaleToFit:
      // Signs are kept, so a mirrored rectangle fits a mirrored picture.
      if (textureAspect > rectAspect) {
        // A 200 by 100 texture in a 100 by 100 rectangle gets height 50 and moves down by 25. With
        // height -100 from y 100 it gets -50 from y 75, still centred.
        target.height = std::copysign(width / textureAspect, rect.height);
        target.y = rect.y + (rect.height - target.height) * 0.5f;
      } else {
        target.width = std::copysign(height * textureAspect, rect.width);
        target.x = rect.x + (rect.width - target.width) * 0.5f;
      }
      break;
  }
  pushQuad(target, region, color_, texture, nullptr,
           alphaBlend ? render::BlendMode::Alpha : render::BlendMode::Opaque);
}

// Records fill, picture and text in that order, because commands are drawn in the order recorded
// and later ones cover earlier ones. A fill with zero alpha records nothing.
void Gui::drawStyled(const Rect& rect, const GuiStyle& style, std::string_view text,
                     const render::Texture* picture, bool active) {
  const render::Color fill = active ? style.activeBackground : style.background;
  if (fill.a > 0.0f) {
    pushQuad(rect.normalized(), kWholeTexture, fill * color_, nullptr, nullptr,
             render::BlendMode::Alpha);
  }
  const Rect content = inset(rect, style.padding);
  if (picture != nullptr && content.width > 0.0f && content.height > 0.0f) {
    const float aspect =
        static_cast<float>(picture->width()) / static_cast<float>(picture->height());
    glm::vec2 size{content.width, content.width / aspect};
    // Fits by width first and falls back to height: a 2:1 picture in a 100 by 40 area would be 100
    // by 50, so it becomes 80 by 40, and the alignment shares out the 20 pixels left over.
    if (size.y > content.height) size = {content.height * aspect, content.height};
    const Rect placed{content.x + (content.width - size.x) * horizontalFraction(style.alignment),
                      content.y + (content.height - size.y) * verticalFraction(style.alignment),
                      size.x, size.y};
    pushQuad(placed, kWholeTexture, color_, picture, nullptr, render::BlendMode::Alpha);
  }
  if (!text.empty()) {
    // layout appends, so the previous text's glyphs must go first. The vector is a member so that
    // its capacity is reused from one text to the next.
    glyphs_.clear();
    const TextSettings settings{skin_.fontSizeOf(style), style.alignment, style.wordWrap,
                                style.clip};
    font_->layout(text, content, settings, glyphs_);
    const render::Color tint = style.textColor * color_;
    for (const PlacedGlyph& glyph : glyphs_) {
      pushQuad(glyph.rect, glyph.uv, tint, nullptr, glyph.page, render::BlendMode::Alpha);
    }
  }
}

void Gui::label(const Rect& rect, std::string_view text) { label(rect, text, skin_.label); }

void Gui::label(const Rect& rect, std::string_view text, const GuiStyle& style) {
  drawStyled(rect, style, text, nullptr, false);
}

void Gui::box(const Rect& rect, std::string_view text) { box(rect, text, skin_.box); }

void Gui::box(const Rect& rect, std::string_view text, const GuiStyle& style) {
  drawStyled(rect, style, text, nullptr, false);
}

std::optional<glm::mat3> Gui::inverseMatrix() const {
  // A matrix that flattens the plane hides every button.
  if (std::abs(glm::determinant(matrix_)) < 1e-12f) return std::nullopt;
  return glm::inverse(matrix_);
}

// Marks the click as taken only on a hit, so a button that misses leaves it for the next. Where
// buttons overlap, the one called first wins, although the later one is drawn on top.
bool Gui::takeClick(const Rect& rect) {
  if (!click_ || clickTaken_) return false;
  const std::optional<glm::mat3> inverse = inverseMatrix();
  if (!inverse) return false;
  if (!rect.contains(transformPoint(*inverse, click_->start)) ||
      !rect.contains(transformPoint(*inverse, click_->end))) {
    return false;
  }
  clickTaken_ = true;
  return true;
}

// Looks at the press still under way, not the click: beginFrame clears press_ on release, so the
// active fill goes away in the frame of the release unless a new press has begun.
bool Gui::heldInside(const Rect& rect) const {
  if (!press_) return false;
  const std::optional<glm::mat3> inverse = inverseMatrix();
  return inverse && rect.contains(transformPoint(*inverse, press_->start)) &&
         rect.contains(transformPoint(*inverse, pointer_));
}

bool Gui::button(const Rect& rect, const render::Texture* picture) {
  return button(rect, picture, skin_.button);
}

bool Gui::button(const Rect& rect, const render::Texture* picture, const GuiStyle& style) {
  // The click is settled before drawing because the fill depends on it. A new press can begin in
  // the same frame as the click, and the clicked button is still drawn at rest.
  const bool clicked = takeClick(rect);
  drawStyled(rect, style, {}, picture, !clicked && heldInside(rect));
  return clicked;
}

bool Gui::button(const Rect& rect, std::string_view text) {
  return button(rect, text, skin_.button);
}

bool Gui::button(const Rect& rect, std::string_view text, const GuiStyle& style) {
  const bool clicked = takeClick(rect);
  drawStyled(rect, style, text, nullptr, !clicked && heldInside(rect));
  return clicked;
}

void Gui::drawLine(glm::vec2 from, glm::vec2 to, float width, const render::Texture* texture) {
  const glm::vec2 along = to - from;
  const float length = glm::length(along);
  if (length <= 0.0f || !(width > 0.0f)) return;
  // The segment turned a quarter and scaled to the width. From (0, 0) to (10, 0) with width 4 it
  // is (0, 4), and starting half of it back puts the band between y -2 and 2.
  const glm::vec2 across = glm::vec2(-along.y, along.x) / length * width;
  pushParallelogram(from - across * 0.5f, along, across, kWholeTexture, color_, texture, nullptr,
                    render::BlendMode::Alpha);
}

glm::vec2 Gui::measure(std::string_view text, const GuiStyle& style) {
  // No wrap width is passed, so the style's wordWrap has no effect on the result; nor does the
  // matrix.
  const glm::vec2 size = font_->measure(text, skin_.fontSizeOf(style));
  return size + glm::vec2(style.padding.left + style.padding.right,
                          style.padding.top + style.padding.bottom);
}

void Gui::render(render::GraphicsDevice& device, const render::RenderTexture& screen) {
  std::optional<render::RenderTexture> previousTarget;
  if (device.target() != nullptr) previousTarget = *device.target();
  const render::PixelRect previousViewport = device.viewport();

  device.setTarget(screen);
  const float height = static_cast<float>(screen.height());
  for (const Command& command : commands_) drawCommand(device, command, height);

  if (previousTarget) {
    device.setTarget(*previousTarget);
    device.setViewport(previousViewport);
  } else {
    device.clearTarget();
  }
  // Fonts can be let go only after the loop, since drawCommand reads the pages the commands point
  // to.
  commands_.clear();
  retiredFonts_.clear();
}

void Gui::drawCommand(render::GraphicsDevice& device, const Command& command,
                      float targetHeight) {
  const render::Texture* texture = command.texture ? &*command.texture : nullptr;
  if (command.page != nullptr) {
    texture = command.page->texture(device);
    if (texture == nullptr) return;
  }
  // Into the device's frame: y up from the bottom edge.
  const glm::vec2 corner(command.origin.x, targetHeight - command.origin.y);
  // Edges are differences, so the flip just negates their y, without the target height.
  const glm::vec2 edge1(command.edge1.x, -command.edge1.y);
  const glm::vec2 edge2(command.edge2.x, -command.edge2.y);
  const float length1 = glm::length(edge1);
  const float length2 = glm::length(edge2);
  // The cross product, equal to the lengths' product times the sine of the angle between the
  // edges. Testing it against that product rejects flattened shapes whatever their size, and the
  // length tests keep the division by length1 below valid.
  const float area = edge1.x * edge2.y - edge1.y * edge2.x;
  if (length1 <= 0.0f || length2 <= 0.0f || std::abs(area) <= 1e-6f * length1 * length2) return;

  render::QuadDraw quad;
  quad.tint = command.tint;
  quad.texture = texture;
  quad.blend = command.blend;
  if (std::abs(glm::dot(edge1, edge2)) > kRightAngleTolerance * length1 * length2) {
    drawSheared(device, quad, corner, edge1, edge2, command.uv);
    return;
  }
  // A rectangle: edge1 gives the turn, edge2 the height, negative when it runs clockwise from
  // edge1 (a mirrored draw).
  const glm::vec2 across = glm::vec2(-edge1.y, edge1.x) / length1;
  quad.position = corner;
  quad.pivot = corner;
  quad.rotation = std::atan2(edge1.y, edge1.x) * kDegreesPerRadian;
  // For an upright 100 by 20 quad, edge1 is (100, 0) and edge2 is (0, -20) after the flip; across
  // is then (0, 1) and the height -20, running down from the upper-left corner.
  quad.size = {length1, glm::dot(edge2, across)};
  quad.uvRect = command.uv;
  device.drawQuad(quad);
}

void Gui::drawSheared(render::GraphicsDevice& device, const render::QuadDraw& quad,
                      glm::vec2 corner, glm::vec2 edge1, glm::vec2 edge2, const glm::vec4& uv) {
  const std::weak_ptr<render::ContextLifetime> current = device.lifetime();
  if (!sameDevice(shearDevice_, current)) {
    // Remembered before compiling, so a failure is not retried for each draw on the same device.
    shearDevice_ = current;
    shearMaterial_.reset();
    auto shader = render::Shader::compile(device, "Gui/Parallelogram", kParallelogramVertex,
                                          kParallelogramFragment);
    // The compiler's message is logged once; this device then draws no sheared quads.
    shearFailed_ = !shader;
    if (shader) shearMaterial_.emplace(*shader);
  }
  if (shearFailed_ || !shearMaterial_) return;
  const render::PixelRect viewport = device.viewport();
  const glm::vec2 size(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
  // Maps pixels to clip space, -1 to 1. In an 800 by 600 viewport the corner (400, 300) becomes
  // (0, 0). The edges leave out the -1 because they are differences: (400, 0) becomes (1, 0).
  shearMaterial_->setVector("u_corner", corner / size * 2.0f - 1.0f);
  shearMaterial_->setVector("u_edge1", edge1 / size * 2.0f);
  shearMaterial_->setVector("u_edge2", edge2 / size * 2.0f);
  shearMaterial_->setVector("u_uvRect", uv);
  // Keeps the tint, texture and blend of the original, while placement and texture region reach
  // the shader through the uniforms above.
  render::QuadDraw unit = quad;
  unit.position = {0.0f, 0.0f};
  unit.size = {1.0f, 1.0f};
  unit.uvRect = kWholeTexture;
  device.drawQuad(unit, *shearMaterial_);
}

}  // namespace engine::gui
