/*
 * Completes the missing references and writes the user name on each enabling; a name that changes
 * in between shows at the next enabling.
 */
#include "platform/menu/znui_api_grab.h"

#include "engine/transform.h"
#include "platform/zarvex_api.h"

void ZNUIApiGrab::onEnable() {
  if (!txt) txt = object().getComponent<engine::ui::Text>();
  if (!img) {
    // Children are searched in order, inactive objects included, and the first image found ends
    // the search.
    for (std::size_t i = 0; i < transform().childCount(); ++i) {
      if (auto* image = transform().child(i).object().getComponentInChildren<engine::ui::Image>(
              engine::Inactive::Include)) {
        img = image;
        break;
      }
    }
  }
  switch (grabType) {
    case GrabType::UserName: {
      const ZarvexAPI* api = ZarvexAPI::Instance.get();
      if (engine::ui::Text* text = txt.get()) text->setText(api ? api->UserName() : std::string());
      break;
    }
  }
}
