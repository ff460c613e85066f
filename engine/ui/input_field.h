#pragma once
// A single-line text input field. Selecting it (a press, a click, or selection from code) gives
// it the keyboard focus; losing the selection, or the return key, ends the edit.
//
// Typing: while focused, each frame's key presses from the engine's input (letters, with
// shift for capitals, digits and space; backspace deletes the last character) are taken in
// the update-selected event, and insertText takes text from any other keyboard (the phone's
// on-screen keyboard, a paste). Characters beyond characterLimit (0: no limit), counted as
// Unicode code points, are dropped.
//
// Events: onValueChanged with the new text after every change (typing, deleting, setText);
// onEndEdit with the text when an edit ends (return, or the selection moving away while
// focused).
//
// Display: the text component shows the text, or one asterisk per character for a password
// field; the placeholder is shown only while the text is empty.

#include <string>
#include <string_view>

#include "engine/ref.h"
#include "engine/ui/listeners.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

class Text;

enum class ContentType { Standard, Password };

class InputField final : public ComponentBase<InputField, Selectable>,
                         public PointerClickHandler,
                         public UpdateSelectedHandler {
 public:
  InputField() = default;
  // A copy has the settings and the text, not the focus.
  InputField(const InputField& other);

  Listeners<const std::string&> onValueChanged;
  Listeners<const std::string&> onEndEdit;
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  ContentType contentType = ContentType::Standard;
  // Shown for each character of a password.
  std::string asteriskChar = "*";
  int characterLimit = 0;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  void setTextWithoutNotify(std::string text);
  // What the text component shows: the text, or its masked form for a password.
  std::string displayedText() const;

  bool isFocused() const { return focused_; }
  void activateInputField();
  // Ends the edit (onEndEdit) when focused.
  void deactivateInputField();

  // Appends typed text while focused; ignored otherwise. Line breaks are dropped (one line).
  void insertText(std::string_view utf8);
  // Deletes the last character while focused.
  void deleteBackward();

  void onSelect(BaseEventData& eventData) override;
  void onDeselect(BaseEventData& eventData) override;
  void onPointerClick(PointerEventData& eventData) override;
  void onUpdateSelected(BaseEventData& eventData) override;
  void remapReferences(const ReferenceMap& map) override;

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  // Applies the limit; true when the text changed.
  bool store(std::string text);
  void refreshDisplay() const;

  std::string text_;
  bool focused_ = false;
};

}  // namespace engine::ui
