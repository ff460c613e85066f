/*
 * Passes a field's edit events on to the panel, doing nothing when the reference yields none.
 */
#include "content/platform/menu_field_binding.h"

namespace content {

void MenuFieldBinding::OnEdited(const std::string&) {
  if (ZNUIUserPanel* p = panel.get()) p->OnTextInput();
}

void MenuFieldBinding::OnEnded(const std::string&) {
  if (ZNUIUserPanel* p = panel.get()) p->OnFinishTextInput(fieldName);
}

}  // namespace content
