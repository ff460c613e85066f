/*
 * Edits UTF-8 text at its end while the field has focus. Keys read on each selected update become
 * insertions or deletions, and these pass through store, which drops line breaks and excess
 * characters and refreshes the display. Listeners hear of a change only when the stored text
 * differs. Deselection, Return and disabling end the edit.
 */
#include "engine/ui/input_field.h"

#include "engine/input.h"
#include "engine/object.h"
#include "engine/world.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace engine::ui {
namespace {

// Continuation bytes have the form 10xxxxxx; any other byte counts as the start of a code point.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t codePointCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if (!isContinuation(c)) ++n;
  return n;
}

// The first `count` code points of `s`.
std::string_view firstCodePoints(std::string_view s, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!isContinuation(static_cast<unsigned char>(s[i]))) {
      // This is the first byte of the code point after the last kept one, so no sequence is split:
      // "aéb" cut to 2 keeps 3 bytes.
      if (seen == count) return s.substr(0, i);
      ++seen;
    }
  }
  return s;
}

}  // namespace

InputField::InputField(const InputField& other)
    : ComponentBase<InputField, Selectable>(other),
      onValueChanged(other.onValueChanged),
      onEndEdit(other.onEndEdit),
      textComponent(other.textComponent),
      placeholder(other.placeholder),
      contentType(other.contentType),
      asteriskChar(other.asteriskChar),
      characterLimit(other.characterLimit),
      text_(other.text_) {}

void InputField::setText(std::string text) {
  if (!store(std::move(text))) return;
  // A copy, so a listener that changes the text does not change what later listeners hear.
  const std::string changed = text_;
  onValueChanged.invoke(changed);
}

void InputField::setTextWithoutNotify(std::string text) { store(std::move(text)); }

// True when the stored text changed. The comparison follows the trimming, so with a limit of 3,
// adding "d" to "abc" gives "abc" again and raises no event. A limit of 0 or less means no limit.
bool InputField::store(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
  if (characterLimit > 0 && codePointCount(text) > static_cast<std::size_t>(characterLimit))
    text = std::string(firstCodePoints(text, static_cast<std::size_t>(characterLimit)));
  if (text == text_) return false;
  text_ = std::move(text);
  refreshDisplay();
  return true;
}

std::string InputField::displayedText() const {
  if (contentType != ContentType::Password) return text_;
  std::string masked;
  // One mask per code point, not per byte, so "é" shows a single mask.
  const std::size_t n = codePointCount(text_);
  masked.reserve(n * asteriskChar.size());
  for (std::size_t i = 0; i < n; ++i) masked += asteriskChar;
  return masked;
}

void InputField::refreshDisplay() const {
  if (Text* t = textComponent.get()) t->setText(displayedText());
  if (Graphic* p = placeholder.get()) p->setEnabled(text_.empty());
}

void InputField::activateInputField() {
  if (!isActiveAndEnabled() || !isInteractable()) return;
  focused_ = true;
}

void InputField::deactivateInputField() {
  if (!focused_) return;
  // Cleared before the listeners run, so a listener that deactivates the field again returns at
  // once and each edit ends with one event.
  focused_ = false;
  const std::string ended = text_;
  onEndEdit.invoke(ended);
}

void InputField::insertText(std::string_view utf8) {
  if (!focused_ || utf8.empty()) return;
  setText(text_ + std::string(utf8));
}

void InputField::deleteBackward() {
  if (!focused_ || text_.empty()) return;
  // Steps back to the start of the last code point so that it goes as a whole: "aé" has 3 bytes
  // and is cut at 1.
  std::size_t cut = text_.size() - 1;
  while (cut > 0 && isContinuation(static_cast<unsigned char>(text_[cut]))) --cut;
  setText(text_.substr(0, cut));
}

void InputField::onSelect(BaseEventData& eventData) {
  Selectable::onSelect(eventData);
  activateInputField();
}

void InputField::onDeselect(BaseEventData& eventData) {
  deactivateInputField();
  Selectable::onDeselect(eventData);
}

void InputField::onPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  activateInputField();
}

void InputField::onUpdateSelected(BaseEventData& eventData) {
  if (!focused_ || !inWorld()) return;
  const Input& input = world().input();
  const bool shift = input.keyHeld(Key::LeftShift) || input.keyHeld(Key::RightShift);
  std::string typed;
  // Relies on the letter keys having consecutive values, as the digit keys must below. Keys
  // pressed in the same frame are added in alphabetical order, letters before digits, not in the
  // order they were struck.
  for (int k = 0; k < 26; ++k) {
    if (input.keyDown(static_cast<Key>(static_cast<int>(Key::A) + k)))
      typed += static_cast<char>((shift ? 'A' : 'a') + k);
  }
  for (int k = 0; k < 10; ++k) {
    if (input.keyDown(static_cast<Key>(static_cast<int>(Key::Alpha0) + k)))
      typed += static_cast<char>('0' + k);
  }
  if (input.keyDown(Key::Space)) typed += ' ';
  // Text goes in before Backspace and Return are handled, so characters typed in the same frame as
  // Return are part of the text that onEndEdit reports.
  if (!typed.empty()) insertText(typed);
  if (input.keyDown(Key::Backspace)) deleteBackward();
  if (input.keyDown(Key::Return)) deactivateInputField();
  eventData.use();
}

void InputField::onEnable() { refreshDisplay(); }

void InputField::onDisable() {
  Selectable::onDisable();
  // A field disabled in the middle of an edit still reports its end.
  deactivateInputField();
}

void InputField::remapReferences(const ReferenceMap& map) {
  Selectable::remapReferences(map);
  map.remap(textComponent);
  map.remap(placeholder);
  onValueChanged.remapReferences(map);
  onEndEdit.remapReferences(map);
}

}  // namespace engine::ui
