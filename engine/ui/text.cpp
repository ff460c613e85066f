/*
 * Turns a label's text into tinted glyph quads in the element's local units. Layout runs only when
 * the text or a layout input changes. The cached glyphs are then placed in the current rectangle.
 */
#include "engine/ui/text.h"

#include "engine/ui/rect_transform.h"

namespace engine::ui {

std::shared_ptr<gui::Font> defaultFont() {
  static const std::shared_ptr<gui::Font> font = std::make_shared<gui::Font>();
  return font;
}

gui::Font& Text::activeFont() const {
  if (font) return *font;
  return *defaultFont();
}

void Text::collectQuads(std::vector<UiQuad>& out) const {
  const RectTransform* rt = rectTransform();
  if (!rt || text_.empty()) return;
  const Rect r = rt->rect();
  gui::TextSettings settings;
  settings.pixelSize = fontSize;
  settings.alignment = alignment;
  settings.wordWrap = wordWrap;
  settings.clip = clip;
  gui::Font& used = activeFont();
  // The key omits the rectangle's position and the colour: cached glyphs are relative to its
  // top-left corner, so neither needs a new layout.
  const LayoutKey key{&used, fontSize, alignment, wordWrap, clip, r.width, r.height};
  if (!(key == laidOut_) || laidOutText_ != text_) {
    glyphs_.clear();
    // The font lays out from a top-left origin with y down; the element's units have y up.
    used.layout(text_, gui::Rect{0.0f, 0.0f, r.width, r.height}, settings, glyphs_);
    laidOut_ = key;
    laidOutText_ = text_;
  }
  const float top = r.y + r.height;
  Color c = color;
  c.a *= displayAlpha();
  for (const gui::PlacedGlyph& g : glyphs_) {
    UiQuad& quad = out.emplace_back();
    // Flips y: with r.y -20 and height 40, top is 20, so a glyph at y 5, 10 high, gets its lower
    // edge at 5.
    quad.rect = Rect{r.x + g.rect.x, top - (g.rect.y + g.rect.height), g.rect.width, g.rect.height};
    quad.uvRect = Vec4(g.uv.x, g.uv.y, g.uv.z - g.uv.x, g.uv.w - g.uv.y);
    quad.glyphPage = g.page;
    quad.color = c;
  }
}

}  // namespace engine::ui
