/*
 * Sets the default label, button and box styles and hands out pointers to them by name, so a
 * caller that changes a style through the pointer changes the skin itself.
 */
#include "engine/gui/gui_skin.h"

#include "engine/log.h"

namespace engine::gui {

GuiSkin::GuiSkin() {
  label.wordWrap = true;

  button.alignment = TextAnchor::MiddleCenter;
  button.textColor = render::Color(0.9f, 0.9f, 0.9f, 1.0f);
  button.background = render::Color(0.3f, 0.3f, 0.3f, 0.85f);
  button.activeBackground = render::Color(0.15f, 0.15f, 0.15f, 0.9f);
  button.padding = {6.0f, 6.0f, 3.0f, 3.0f};

  box.alignment = TextAnchor::UpperCenter;
  box.background = render::Color(0.0f, 0.0f, 0.0f, 0.5f);
  box.padding = {4.0f, 4.0f, 4.0f, 4.0f};
}

GuiStyle* GuiSkin::style(std::string_view name) {
  if (name == "label") return &label;
  if (name == "button") return &button;
  if (name == "box") return &box;
  // The set compares string_views directly, so a failed lookup repeated later builds no
  // std::string.
  if (!unknownNames_.contains(name)) {
    unknownNames_.emplace(name);
    log::error("GuiSkin: no style named \"" + std::string(name) + "\"");
  }
  return nullptr;
}

}  // namespace engine::gui
