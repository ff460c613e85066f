/*
 * Keeps a label in step with the loaded table: enabling, starting, SetKey and each table load run
 * OnLocalize, which looks up the key and writes through value().
 */
#include "platform/menu/text_localization.h"

void TextLocalization::onCreate() {
  // The subscriber holds a reference instead of this, so a call after the component is gone does
  // nothing.
  engine::Ref<TextLocalization> self(this);
  subscription_ = ZarvexLocalization::LocalizationChanged.subscribe([self] {
    if (TextLocalization* me = self.get()) me->OnLocalize();
  });
  if (!label) label = object().getComponent<engine::ui::Text>();
}

void TextLocalization::onDestroy() {
  ZarvexLocalization::LocalizationChanged.unsubscribe(subscription_);
  subscription_ = 0;
}

void TextLocalization::SetKey(std::string newkey) {
  Key = std::move(newkey);
  OnLocalize();
}

void TextLocalization::OnLocalize() {
  if (!Key.empty()) {
    value(ZarvexLocalization::Get(Key));
    return;
  }
  if (!label) label = object().getComponent<engine::ui::Text>();
  // This pass only adopts the key; the next one, such as onStart after onEnable, shows its text.
  if (engine::ui::Text* text = label.get()) Key = text->text();
}

void TextLocalization::value(const std::string& text) {
  if (text.empty()) return;
  if (!label) label = object().getComponent<engine::ui::Text>();
  if (engine::ui::Text* target = label.get()) target->setText(text);
}
