#pragma once
// TextLocalization: a label that shows the menu text of its key (ZarvexLocalization) in the text
// element `label`, and follows every load of a table (LocalizationChanged), from its creation
// until it is removed.
//
// A label whose key is left empty takes its own design-time text as its key when it is first
// enabled and shows that key's text when it becomes active, so scene texts can be keys. A key
// that is not in the table shows the key itself (ZarvexLocalization::Get logs it). Main thread.

#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/ui/text.h"
#include "platform/zarvex_localization.h"

class TextLocalization final : public engine::ComponentBase<TextLocalization> {
 public:
  TextLocalization() = default;
  // A copy has the settings; it subscribes at its own creation.
  TextLocalization(const TextLocalization& other)
      : ComponentBase(other), Key(other.Key), label(other.label) {}

  std::string Key;
  // Found on the same object when not set.
  engine::Ref<engine::ui::Text> label;

  void SetKey(std::string newkey);
  // Shows Get(Key); with an empty Key, takes the label's current text as Key instead.
  void OnLocalize();
  // Writes `text` to the label (found on the same object when missing); an empty text is
  // ignored.
  void value(const std::string& text);

  void remapReferences(const engine::ReferenceMap& map) override { map.remap(label); }

 protected:
  void onCreate() override;
  void onEnable() override { OnLocalize(); }
  void onStart() override { OnLocalize(); }
  void onDestroy() override;

 private:
  ZarvexLocalization::Localize::Connection subscription_;
};
