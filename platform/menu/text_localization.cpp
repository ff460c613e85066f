/*
 * Keeps a text element in step with the localization table: creation only subscribes, while
 * enabling, start, a new key and each table load run OnLocalize, which passes the looked-up text
 * to value.
 */
#include "platform/menu/text_localization.h"

void TextLocalization::onCreate() {
  // The connection is a member: it unsubscribes before `this` goes.
  subscription_ = ZarvexLocalization::LocalizationChanged.connect([this] { OnLocalize(); });
  if (!label) label = object().getComponent<engine::ui::Text>();
}

void TextLocalization::onDestroy() { subscription_.disconnect(); }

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
  // The label is not rewritten here; the next call looks this key up.
  if (engine::ui::Text* text = label.get()) Key = text->text();
}

void TextLocalization::value(const std::string& text) {
  if (text.empty()) return;
  if (!label) label = object().getComponent<engine::ui::Text>();
  if (engine::ui::Text* target = label.get()) target->setText(text);
}
