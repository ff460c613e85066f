/*
 * Maps keys and axes to and from their names, and implements an input source driven by calls. The
 * press, release and touch calls change the stored state and count each real change, so a reader
 * that compares the counters with those it saw last notices a press even if it was released before
 * the read. Calls that change state log a bad name, button number, finger id or slot; the reading
 * methods answer a bad index silently with a resting value.
 */
#include "engine/input_source.h"

#include <string>

#include "engine/log.h"

namespace engine {

namespace {

// clang-format off
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "space", "return", "escape", "backspace", "tab",
    "up", "down", "left", "right",
    "left shift", "right shift", "left ctrl", "right ctrl", "left alt", "right alt",
    "joystick button 0", "joystick button 1", "joystick button 2", "joystick button 3",
    "joystick button 4", "joystick button 5", "joystick button 6", "joystick button 7",
    "joystick button 8", "joystick button 9", "joystick button 10", "joystick button 11",
    "joystick button 12", "joystick button 13", "joystick button 14", "joystick button 15",
    "joystick button 16", "joystick button 17", "joystick button 18", "joystick button 19",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, kInputAxisCount> kAxisNames = {
    "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
    "Axis1", "Axis2", "Axis3", "Axis4", "Axis5", "Axis6", "Axis7", "Axis8", "Axis9", "Axis10",
    "Axis11", "Axis12", "Axis13", "Axis14", "Axis15", "Axis16", "Axis17", "Axis18", "Axis19",
    "Axis20",
};
// clang-format on

constexpr bool allNamed(auto const& names) {
  for (auto name : names)
    if (name.empty()) return false;
  return true;
}
// A list shorter than kKeyCount leaves empty names at its end, which stops the build here. A wrong
// order is not noticed, although keyFromName casts the position to the id.
static_assert(allNamed(kKeyNames), "every key needs a name");
static_assert(allNamed(kAxisNames), "every axis needs a name");

bool validMouseButton(int button) {
  if (button >= 0 && button < kMouseButtonCount) return true;
  log::error("Input mouse button " + std::to_string(button) + " does not exist");
  return false;
}

bool validFinger(int fingerId) {
  if (fingerId >= 0 && fingerId < kMaxTouches) return true;
  log::error("Input finger id " + std::to_string(fingerId) + " is out of range");
  return false;
}

}  // namespace

std::optional<Key> keyFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i)
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

std::string_view keyName(Key key) {
  const auto index = static_cast<std::size_t>(key);
  return index < kKeyCount ? kKeyNames[index] : std::string_view{};
}

std::optional<Key> joystickButtonKey(int number) {
  if (number < 0 || number >= kJoystickButtonCount) return std::nullopt;
  return static_cast<Key>(static_cast<int>(Key::JoystickButton0) + number);
}

std::optional<InputAxis> axisFromName(std::string_view name) {
  for (std::size_t i = 0; i < kInputAxisCount; ++i)
    if (kAxisNames[i] == name) return static_cast<InputAxis>(i);
  return std::nullopt;
}

std::string_view axisName(InputAxis axis) {
  const auto index = static_cast<std::size_t>(axis);
  return index < kInputAxisCount ? kAxisNames[index] : std::string_view{};
}

// Counts from 1, as the axis names do: 3 gives Axis1 + 3 - 1, which is Axis3. The joystick axes
// must be consecutive in InputAxis.
std::optional<InputAxis> joystickAxis(int number) {
  if (number < 1 || number > kJoystickAxisCount) return std::nullopt;
  return static_cast<InputAxis>(static_cast<int>(InputAxis::Axis1) + number - 1);
}

// Room for all slots up front keeps the strings from moving, so connecting another gamepad does
// not invalidate a view from joystickName.
ScriptedInputSource::ScriptedInputSource() { joysticks_.reserve(kMaxJoysticks); }

bool ScriptedInputSource::setAxis(std::string_view name, float value) {
  const auto axis = axisFromName(name);
  if (!axis) {
    log::error("Input axis " + std::string(name) + " is not set up");
    return false;
  }
  setAxis(*axis, value);
  return true;
}

// The value is stored without clamping and kept until the next call; reading does not reset it,
// not even for the mouse axes.
void ScriptedInputSource::setAxis(InputAxis axis, float value) {
  axes_[static_cast<std::size_t>(axis)] = value;
}

// Ignoring a repeated press keeps presses and releases alternating, so each count stands for a
// real change, and a key pressed twice needs only one release.
void ScriptedInputSource::press(SourceControl& control) {
  if (control.held) return;
  control.held = true;
  ++control.presses;
}

void ScriptedInputSource::release(SourceControl& control) {
  if (!control.held) return;
  control.held = false;
  ++control.releases;
}

void ScriptedInputSource::pressKey(Key key) { press(keys_[static_cast<std::size_t>(key)]); }
void ScriptedInputSource::releaseKey(Key key) { release(keys_[static_cast<std::size_t>(key)]); }

// Leaves held false, so only the two counters show the tap. On a key already held the press is
// ignored and the call amounts to a release.
void ScriptedInputSource::tapKey(Key key) {
  pressKey(key);
  releaseKey(key);
}

namespace {

// The result tells whether the name was known, not whether the action changed anything: pressing a
// held key still gives true.
template <class Action>
bool withKeyName(std::string_view name, Action action) {
  const auto key = keyFromName(name);
  if (!key) {
    log::error("Input key " + std::string(name) + " is unknown");
    return false;
  }
  action(*key);
  return true;
}

}  // namespace

// The lambda's Key argument selects the overload by id, so this does not call itself.
bool ScriptedInputSource::pressKey(std::string_view name) {
  return withKeyName(name, [this](Key k) { pressKey(k); });
}
bool ScriptedInputSource::releaseKey(std::string_view name) {
  return withKeyName(name, [this](Key k) { releaseKey(k); });
}
bool ScriptedInputSource::tapKey(std::string_view name) {
  return withKeyName(name, [this](Key k) { tapKey(k); });
}

void ScriptedInputSource::pressMouseButton(int button) {
  if (validMouseButton(button)) press(mouseButtons_[static_cast<std::size_t>(button)]);
}

void ScriptedInputSource::releaseMouseButton(int button) {
  if (validMouseButton(button)) release(mouseButtons_[static_cast<std::size_t>(button)]);
}

void ScriptedInputSource::setMousePosition(glm::vec2 pixels) { mousePosition_ = pixels; }

// begins runs one ahead of ends while the finger is down and equals it while up.
// Input::sampleTouches depends on this, so a second touchDown must not count.
void ScriptedInputSource::touchDown(int fingerId, glm::vec2 pixels) {
  if (!validFinger(fingerId)) return;
  auto& finger = touches_[static_cast<std::size_t>(fingerId)];
  if (finger.down) {
    log::error("Input touch down on finger " + std::to_string(fingerId) +
               ", which is already down");
    return;
  }
  finger.down = true;
  finger.position = pixels;
  ++finger.begins;
}

// Null means the error is already logged and the caller just stops. The action only fills in the
// log text.
SourceTouch* ScriptedInputSource::liveFinger(int fingerId, std::string_view action) {
  if (!validFinger(fingerId)) return nullptr;
  auto& finger = touches_[static_cast<std::size_t>(fingerId)];
  if (!finger.down) {
    log::error("Input touch " + std::string(action) + " on finger " + std::to_string(fingerId) +
               ", which is not down");
    return nullptr;
  }
  return &finger;
}

void ScriptedInputSource::touchMove(int fingerId, glm::vec2 pixels) {
  if (auto* finger = liveFinger(fingerId, "move")) finger->position = pixels;
}

// The position stays at the last move, so a lift elsewhere needs a touchMove first. Each end
// overwrites lastEndCancelled, so it tells of the newest one only.
void ScriptedInputSource::endTouch(int fingerId, bool cancelled, std::string_view action) {
  auto* finger = liveFinger(fingerId, action);
  if (!finger) return;
  finger->down = false;
  finger->lastEndCancelled = cancelled;
  ++finger->ends;
}

void ScriptedInputSource::touchUp(int fingerId) { endTouch(fingerId, false, "up"); }
void ScriptedInputSource::touchCancel(int fingerId) { endTouch(fingerId, true, "cancel"); }

// An empty name marks a free slot, and the first free one is reused before the list grows. With
// slots 0 and 1 filled and 0 then disconnected, the next gamepad gets 0. When no slot is left the
// result is -1.
int ScriptedInputSource::connectJoystick(std::string_view name) {
  for (std::size_t i = 0; i < joysticks_.size(); ++i) {
    if (joysticks_[i].empty()) {
      joysticks_[i] = name;
      return static_cast<int>(i);
    }
  }
  if (joysticks_.size() >= static_cast<std::size_t>(kMaxJoysticks)) {
    log::error("Input cannot connect gamepad " + std::string(name) + ": all " +
               std::to_string(kMaxJoysticks) + " slots are in use");
    return -1;
  }
  joysticks_.emplace_back(name);
  return static_cast<int>(joysticks_.size() - 1);
}

void ScriptedInputSource::disconnectJoystick(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= joysticks_.size()) {
    log::error("Input gamepad slot " + std::to_string(slot) + " does not exist");
    return;
  }
  // Clearing instead of erasing keeps the other gamepads at their slot numbers.
  joysticks_[static_cast<std::size_t>(slot)].clear();
}

SourceControl ScriptedInputSource::key(Key key) const {
  const auto index = static_cast<std::size_t>(key);
  return index < kKeyCount ? keys_[index] : SourceControl{};
}

SourceControl ScriptedInputSource::mouseButton(int button) const {
  if (button < 0 || button >= kMouseButtonCount) return {};
  return mouseButtons_[static_cast<std::size_t>(button)];
}

float ScriptedInputSource::axis(InputAxis axis) const {
  const auto index = static_cast<std::size_t>(axis);
  return index < kInputAxisCount ? axes_[index] : 0.0f;
}

glm::vec2 ScriptedInputSource::mousePosition() const { return mousePosition_; }

SourceTouch ScriptedInputSource::touch(int fingerId) const {
  if (fingerId < 0 || fingerId >= kMaxTouches) return {};
  return touches_[static_cast<std::size_t>(fingerId)];
}

// Counts emptied slots too, so a disconnect does not lower it.
int ScriptedInputSource::joystickSlotCount() const { return static_cast<int>(joysticks_.size()); }

// The view points into the slot's string, so it holds only until that slot is cleared or filled
// again.
std::string_view ScriptedInputSource::joystickName(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= joysticks_.size()) return {};
  return joysticks_[static_cast<std::size_t>(slot)];
}

}  // namespace engine
