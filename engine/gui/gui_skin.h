#pragma once
// The look of the GUI overlay's controls: a skin holding one style per kind of control. Styles
// are plain settings that components may change at any time ("set the label style's alignment
// to middle-centre"); a change holds until it is changed again, across passes.

#include <set>
#include <string>
#include <string_view>

#include "engine/gui/text_anchor.h"
#include "engine/render/color.h"

namespace engine::gui {

// Space kept free inside a control's rectangle, in pixels.
struct RectOffset {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

struct GuiStyle {
  // Where the text or picture sits inside the rectangle less the padding.
  TextAnchor alignment = TextAnchor::UpperLeft;
  // Pixels per em; 0 takes the skin's font size.
  int fontSize = 0;
  render::Color textColor{1.0f};
  // A plain fill behind the content; fully transparent draws none.
  render::Color background{0.0f};
  // The fill of a button while a press that began inside it is held inside it.
  render::Color activeBackground{0.0f};
  RectOffset padding;
  bool wordWrap = false;
  // Cuts text at the edges of the rectangle less the padding.
  bool clip = true;
};

inline constexpr int kDefaultFontSize = 16;

class GuiSkin {
 public:
  GuiSkin();

  // Pixels per em for styles whose own size is 0.
  int fontSize = kDefaultFontSize;
  // Text on its own: upper-left, white, wrapping, no fill.
  GuiStyle label;
  // Centred text or picture on a grey fill that darkens while pressed.
  GuiStyle button;
  // Upper-centre text on a translucent dark fill.
  GuiStyle box;

  // The style of that name ("label", "button", "box"); none for another name, which logs one
  // error the first time it is asked.
  GuiStyle* style(std::string_view name);

  // The size a style's text is drawn at.
  int fontSizeOf(const GuiStyle& style) const {
    return style.fontSize > 0 ? style.fontSize : fontSize;
  }

 private:
  std::set<std::string, std::less<>> unknownNames_;
};

}  // namespace engine::gui
