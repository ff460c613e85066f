#pragma once
// A text label: UTF-8 text laid out in the element's rectangle with the engine's TrueType font
// code (engine/gui/font.h): a font, a size in canvas units, one of the nine alignments, line
// breaks at "\n", and word wrap at the rectangle's width. Glyphs are cut at the rectangle's
// edges while clipping is on, so nothing is drawn outside it.
//
// Without a font of its own a text uses the default font, DejaVu Sans, read once per process.
// A font file that cannot be read shows no glyphs (the font logs why, once).

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/font.h"
#include "engine/gui/text_anchor.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

// The process's default font: DejaVu Sans from fonts-dejavu-core.
std::shared_ptr<gui::Font> defaultFont();

class Text final : public ComponentBase<Text, Graphic> {
 public:
  // None: the default font.
  std::shared_ptr<gui::Font> font;
  // Pixels per em in canvas units, 1 .. 512 (clamped by the font).
  int fontSize = 14;
  gui::TextAnchor alignment = gui::TextAnchor::UpperLeft;
  bool wordWrap = true;
  bool clip = true;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }

  // The font in use: `font`, else the default one.
  gui::Font& activeFont() const;

  void collectQuads(std::vector<UiQuad>& out) const override;

 private:
  std::string text_;
  // The last layout and what it was made of: a label drawn unchanged (by both eyes, frame after
  // frame) is laid out once, and one that changes reuses the storage, allocating nothing.
  // A font's layouts stay valid for its life (engine/gui/font.h).
  struct LayoutKey {
    const gui::Font* font = nullptr;
    int fontSize = 0;
    gui::TextAnchor alignment = gui::TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool clip = false;
    float width = -1.0f;
    float height = -1.0f;
    bool operator==(const LayoutKey&) const = default;
  };
  mutable LayoutKey laidOut_;
  mutable std::string laidOutText_;
  mutable std::vector<gui::PlacedGlyph> glyphs_;
};

}  // namespace engine::ui
