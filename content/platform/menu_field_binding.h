#pragma once
// The scene's binding of one input field of the sign-in form to the club panel: every edit goes
// to ZNUIUserPanel::OnTextInput (which hides the input hint), and the end of an edit to
// OnFinishTextInput with the field's name, never with what was typed, so neither the address nor
// the password reaches the usage events.

#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "platform/menu/znui_user_panel.h"

namespace content {

class MenuFieldBinding final : public engine::ComponentBase<MenuFieldBinding> {
 public:
  engine::Ref<ZNUIUserPanel> panel;
  // What the usage event says about the field: "Email", "Password".
  std::string fieldName;

  void OnEdited(const std::string& text);
  void OnEnded(const std::string& text);

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(panel); }
};

}  // namespace content
