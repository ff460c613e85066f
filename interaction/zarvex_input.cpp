/*
 * Logical buttons and axes are turned into device reads through three static tables: button
 * number, axis number and axis factor. The Get functions look in the tables at each call, so what
 * a scan, LoadJoystickPrefs or restoreDefaults writes there holds from the next read for every
 * caller. A scan that finds something also saves all three tables as one text, under a key with
 * the first joystick's name. Logical numbers and device buttons count from 0, device axes from 1.
 * The Zrv functions bypass the tables and read fixed device numbers.
 */
#include "interaction/zarvex_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/input.h"
#include "engine/log.h"
#include "interaction/joystick_setup.h"
#include "interaction/joystick_setup_parameters.h"
#include "interaction/scene_search.h"

namespace {

using engine::World;

constexpr std::array<std::int32_t, ZarvexInput::kButtonCount> kDefaultButtons = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr std::array<std::int32_t, ZarvexInput::kAxisCount> kDefaultAxes = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::array<float, ZarvexInput::kAxisCount> kDefaultAxisDirs = {
    1, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

constexpr float kScanThreshold = 0.5f;
constexpr float kAnyAxisThreshold = 0.1f;

// A cast can put any number into the enum, which would then index past the tables, so a logical
// axis passes through this test first. On failure the callers return 0 or -1.
std::optional<std::size_t> axisIndex(ZarvexInput::Axis axis, const char* operation) {
  const auto value = static_cast<std::int32_t>(axis);
  if (value >= 0 && value < ZarvexInput::kAxisCount) return static_cast<std::size_t>(value);
  engine::log::error(std::string("ZarvexInput.") + operation + ": " + std::to_string(value) +
                     " is not a logical axis (0 .. 19); nothing is read or changed");
  return std::nullopt;
}

std::optional<std::size_t> buttonIndex(ZarvexInput::Button button, const char* operation) {
  const auto value = static_cast<std::int32_t>(button);
  if (value >= 0 && value < ZarvexInput::kButtonCount) return static_cast<std::size_t>(value);
  engine::log::error(std::string("ZarvexInput.") + operation + ": " + std::to_string(value) +
                     " is not a logical button (0 .. 19); nothing is read or changed");
  return std::nullopt;
}

// A device axis by number. Numbers outside 1 .. 20 (a stored mapping may hold any) go through
// the input system's name lookup, which reads 0 and says once that the axis is not set up.
float deviceAxis(const World& world, std::int32_t number) {
  // engine::joystickAxis is the engine's function, not the table ZarvexInput::joystickAxis.
  if (auto axis = engine::joystickAxis(number)) return world.input().axis(*axis);
  return world.input().axis("Axis" + std::to_string(number));
}

enum class Edge { Held, Down, Up };

bool keyState(const engine::Input& input, engine::Key key, Edge edge) {
  switch (edge) {
    case Edge::Held: return input.keyHeld(key);
    case Edge::Down: return input.keyDown(key);
    case Edge::Up: return input.keyUp(key);
  }
  return false;
}

bool deviceButton(const World& world, std::int32_t number, Edge edge) {
  const engine::Input& input = world.input();
  if (auto key = engine::joystickButtonKey(number)) return keyState(input, *key, edge);
  const std::string name = "joystick button " + std::to_string(number);
  switch (edge) {
    case Edge::Held: return input.keyHeld(name);
    case Edge::Down: return input.keyDown(name);
    case Edge::Up: return input.keyUp(name);
  }
  return false;
}

bool mouseButton0(const World& world, Edge edge) {
  const engine::Input& input = world.input();
  switch (edge) {
    case Edge::Held: return input.mouseButtonHeld(0);
    case Edge::Down: return input.mouseButtonDown(0);
    case Edge::Up: return input.mouseButtonUp(0);
  }
  return false;
}

bool logicalButton(const World& world, ZarvexInput::Button button, Edge edge, const char* operation) {
  const auto index = buttonIndex(button, operation);
  if (!index) return false;
  // The mouse is asked only when the joystick button gives false, and only for these two controls,
  // so a plain click works as A or RightControl even after they are remapped.
  if (deviceButton(world, ZarvexInput::joystickButtons[*index], edge)) return true;
  return (button == ZarvexInput::Button::A || button == ZarvexInput::Button::RightControl) &&
         mouseButton0(world, edge);
}

// The device button of a button control of the maker's gamepad, or none for the axes.
std::optional<std::int32_t> zrvButtonNumber(ZarvexInput::ZrvJoystick control) {
  switch (control) {
    case ZarvexInput::ZrvJoystick::ButLeft: return 0;
    case ZarvexInput::ZrvJoystick::ButRight: return 3;
    case ZarvexInput::ZrvJoystick::ButUp: return 2;
    case ZarvexInput::ZrvJoystick::ButDown: return 3;
    case ZarvexInput::ZrvJoystick::ButPower: return 10;
    default: return std::nullopt;
  }
}

bool zrvButton(const World& world, ZarvexInput::ZrvJoystick control, Edge edge) {
  const auto number = zrvButtonNumber(control);
  return number && deviceButton(world, *number, edge);
}

// The first device axis 1 .. 20 deflected beyond the scan threshold, with its value.
std::optional<std::pair<std::int32_t, float>> firstDeflectedAxis(const World& world) {
  // The lowest number wins, not the strongest push: axis 3 at -0.7 and axis 5 at 0.9 give (3,
  // -0.7). The sign is kept for ScanAndSetupAxisDir.
  for (std::int32_t n = 1; n <= ZarvexInput::kAxisCount; ++n) {
    const float v = deviceAxis(world, n);
    if (std::fabs(v) > kScanThreshold) return std::make_pair(n, v);
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A leading "+" is allowed, as decimal readers accept it; a sign after it is not.
std::string_view withoutPlus(std::string_view field) {
  // std::from_chars accepts no leading plus. "+5" becomes "5"; "+-5" and a lone "+" are left as
  // they are and fail in the parser.
  if (field.size() > 1 && field.front() == '+' && field[1] != '-' && field[1] != '+')
    field.remove_prefix(1);
  return field;
}

// A whole field as a decimal integer; surrounding blanks are allowed.
std::optional<std::int32_t> parseInteger(std::string_view field) {
  field = withoutPlus(trimmed(field));
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The end must be reached, so "12x" fails although 12 was read; "2147483648" fails as out of
  // range.
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// A whole field as a finite decimal number.
std::optional<float> parseNumber(std::string_view field) {
  field = withoutPlus(trimmed(field));
  float value = 0.0f;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // std::from_chars also reads "inf" and "nan", which would spoil every later product with an axis
  // value, hence the finite test.
  if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// A stored field as the error line quotes it: its start only, control characters as "?", so a
// damaged value can neither flood the log nor break its line.
std::string quotedField(std::string_view field) {
  constexpr std::size_t kQuotedLength = 32;
  // When the byte at the cut continues a character, the cut moves back to that character's first
  // byte: a two-byte character at offsets 31 and 32 gives a cut of 31. A field of 32 bytes or
  // fewer is quoted whole.
  std::size_t cut = std::min(field.size(), kQuotedLength);
  // Not inside a UTF-8 sequence.
  while (cut > 0 && cut < field.size() && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80)
    --cut;
  std::string quoted;
  for (char c : field.substr(0, cut))
    quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (cut < field.size()) quoted += "...";
  return "\"" + quoted + "\"" +
         (cut < field.size() ? ", " + std::to_string(field.size()) + " characters" : "");
}

// The factor as the stored mapping writes it: truncated towards zero, kept inside the integer
// range so that any loaded factor can be written back.
std::int64_t truncatedFactor(float factor) {
  // As a float the limit rounds up to 2147483648, one more than a 32-bit integer holds, so the
  // result is 64 bits wide. The loader reads factors as floats and can take it back. A factor of
  // 1.9 gives 1, and NaN, which clamp could not order, gives 0.
  constexpr float kLimit = static_cast<float>(std::numeric_limits<std::int32_t>::max());
  if (!std::isfinite(factor)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::trunc(factor), -kLimit, kLimit));
}

}  // namespace

std::array<std::int32_t, ZarvexInput::kButtonCount> ZarvexInput::joystickButtons = kDefaultButtons;
std::array<std::int32_t, ZarvexInput::kAxisCount> ZarvexInput::joystickAxis = kDefaultAxes;
std::array<float, ZarvexInput::kAxisCount> ZarvexInput::joystickAxisDir = kDefaultAxisDirs;
engine::Ref<JoystickSetup> ZarvexInput::joystickSetupGO;

float ZarvexInput::GetJoystickAxis(const World& world, Axis axisNum) {
  const auto index = axisIndex(axisNum, "GetJoystickAxis");
  if (!index) return 0.0f;
  // The factor applies to the mapped device axis alone. The engine's own Horizontal or Vertical
  // input is added afterwards and the sum is not clamped, so two sources pushed together can go
  // beyond 1.
  float v = deviceAxis(world, joystickAxis[*index]) * joystickAxisDir[*index];
  if (axisNum == Axis::Horizontal1) v += world.input().axis(engine::InputAxis::Horizontal);
  if (axisNum == Axis::Vertical1) v += world.input().axis(engine::InputAxis::Vertical);
  return v;
}

bool ZarvexInput::GetJoystickButton(const World& world, Button buttonNum) {
  return logicalButton(world, buttonNum, Edge::Held, "GetJoystickButton");
}

bool ZarvexInput::GetJoystickButtonDown(const World& world, Button buttonNum) {
  return logicalButton(world, buttonNum, Edge::Down, "GetJoystickButtonDown");
}

bool ZarvexInput::GetJoystickButtonUp(const World& world, Button buttonNum) {
  return logicalButton(world, buttonNum, Edge::Up, "GetJoystickButtonUp");
}

bool ZarvexInput::GetJoystickAnyButtonDown(const World& world) {
  // Mouse button 0 counts here too, through A.
  for (std::int32_t b = 0; b < kButtonCount; ++b)
    if (GetJoystickButtonDown(world, static_cast<Button>(b))) return true;
  return false;
}

bool ZarvexInput::GetJoystickAnyAxis(const World& world) {
  // The threshold is applied after the factor: with a factor of 5, a raw 0.03 becomes 0.15 and
  // counts as movement.
  for (std::int32_t a = 0; a < kAxisCount; ++a)
    if (std::fabs(GetJoystickAxis(world, static_cast<Axis>(a))) > kAnyAxisThreshold) return true;
  return false;
}

std::string ZarvexInput::currentJoystickName(const World& world) {
  const auto names = world.input().joystickNames();
  // Only the first joystick has a say. With none the name is empty and prefsKey() gives the bare
  // prefix, so that state has a mapping of its own.
  return names.empty() ? std::string() : names.front();
}

std::string ZarvexInput::prefsKey(const World& world) {
  return std::string(kJoystickPrefsKeyPrefix) + currentJoystickName(world);
}

// The field order is the format that LoadJoystickPrefs reads: 20 buttons, 20 axes, 20 factors,
// each followed by a semicolon. The defaults take 50 + 51 + 41 = 142 characters, within the
// reserved 200.
std::string ZarvexInput::mappingText() {
  std::string text;
  text.reserve(200);
  for (std::int32_t b : joystickButtons) text += std::to_string(b) + ";";
  for (std::int32_t a : joystickAxis) text += std::to_string(a) + ";";
  for (float d : joystickAxisDir) text += std::to_string(truncatedFactor(d)) + ";";
  return text;
}

void ZarvexInput::SaveJoystickPrefs(World& world) {
  const std::string key = prefsKey(world);
  engine::Prefs* prefs = world.prefs();
  if (!prefs) {
    engine::log::error("ZarvexInput.SaveJoystickPrefs: no preference store; \"" + key +
                       "\" is not stored");
    return;
  }
  if (const engine::PrefsStatus status = prefs->setString(key, mappingText()); !status)
    engine::log::error("ZarvexInput.SaveJoystickPrefs: \"" + key + "\" is not stored: " +
                       status.error());
}

bool ZarvexInput::LoadJoystickPrefs(World& world) {
  const std::string key = prefsKey(world);
  engine::Prefs* prefs = world.prefs();
  if (!prefs || !prefs->hasKey(key)) return false;
  const std::string value = prefs->getString(key);

  std::vector<std::string_view> parts;
  std::string_view rest = value;
  for (std::size_t cut; (cut = rest.find(';')) != std::string_view::npos;) {
    parts.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
  }
  parts.push_back(rest);
  // mappingText() ends with a semicolon, which leaves an empty last part. An empty stored text
  // yields no fields and counts as loaded, with the tables unchanged.
  if (parts.back().empty()) parts.pop_back();

  // Fields past the 60th are ignored; with fewer, the remaining entries keep their present values.
  // Index 19 is the last button, 20 the first axis, and 41 goes to joystickAxisDir[1].
  const std::size_t count = std::min<std::size_t>(parts.size(), kButtonCount + 2 * kAxisCount);
  for (std::size_t i = 0; i < count; ++i) {
    bool read = false;
    if (i < kButtonCount) {
      const auto v = parseInteger(parts[i]);
      if (v) joystickButtons[i] = *v;
      read = v.has_value();
    } else if (i < kButtonCount + kAxisCount) {
      const auto v = parseInteger(parts[i]);
      if (v) joystickAxis[i - kButtonCount] = *v;
      read = v.has_value();
    } else {
      const auto v = parseNumber(parts[i]);
      if (v) joystickAxisDir[i - kButtonCount - kAxisCount] = *v;
      read = v.has_value();
    }
    // Fields before the bad one are already in the tables and stay there; false does not mean that
    // nothing changed.
    if (!read) {
      engine::log::error("ZarvexInput.LoadJoystickPrefs: field " + std::to_string(i + 1) + " of \"" +
                         key + "\" is not a number (" + quotedField(parts[i]) +
                         "); loading stopped there");
      return false;
    }
  }
  return true;
}

// Nothing is changed or saved until an axis is deflected. The result counts from 0 while the table
// holds the device number: device axis 3 is stored as 3 and returned as 2.
int ZarvexInput::ScanAndSetupAxis(World& world, Axis axisName) {
  const auto index = axisIndex(axisName, "ScanAndSetupAxis");
  if (!index) return -1;
  const auto found = firstDeflectedAxis(world);
  if (!found) return -1;
  joystickAxisDir[*index] = 1.0f;
  joystickAxis[*index] = found->first;
  SaveJoystickPrefs(world);
  return found->first - 1;
}

int ZarvexInput::ScanAndSetupAxisDir(World& world, Axis axisName, bool dirForward) {
  const auto index = axisIndex(axisName, "ScanAndSetupAxisDir");
  if (!index) return -1;
  const auto found = firstDeflectedAxis(world);
  if (!found) return -1;
  const bool positive = found->second > 0.0f;
  // The factor makes the push just seen read positive for forward and negative for back. With -0.8
  // seen, forward stores -1, since -0.8 x -1 = 0.8, and back stores 1, which leaves -0.8.
  joystickAxisDir[*index] = dirForward ? (positive ? 1.0f : -1.0f) : (positive ? -1.0f : 1.0f);
  joystickAxis[*index] = found->first;
  SaveJoystickPrefs(world);
  return found->first - 1;
}

int ZarvexInput::ScanAndSetupButton(World& world, Button buttonName) {
  const auto index = buttonIndex(buttonName, "ScanAndSetupButton");
  if (!index) return -1;
  // The lowest held button wins. Device buttons already count from 0, so the number is returned
  // without the shift used for axes.
  for (std::int32_t n = 0; n < engine::kJoystickButtonCount; ++n) {
    if (!deviceButton(world, n, Edge::Held)) continue;
    joystickButtons[*index] = n;
    SaveJoystickPrefs(world);
    return n;
  }
  return -1;
}

float ZarvexInput::ZrvAxis(const World& world, ZrvJoystick axis) {
  switch (axis) {
    case ZrvJoystick::Vertical: return -deviceAxis(world, 1);
    case ZrvJoystick::Horizontal: return -deviceAxis(world, 2);
    default: return zrvButton(world, axis, Edge::Held) ? 1.0f : 0.0f;
  }
}

bool ZarvexInput::ZrvButton(const World& world, ZrvJoystick axis) {
  return zrvButton(world, axis, Edge::Held);
}

bool ZarvexInput::ZrvButtonDown(const World& world, ZrvJoystick axis) {
  return zrvButton(world, axis, Edge::Down);
}

bool ZarvexInput::ZrvButtonUp(const World& world, ZrvJoystick axis) {
  return zrvButton(world, axis, Edge::Up);
}

bool ZarvexInput::InitializeJoystickSetup(World& world) {
  // One wizard at a time: while the reference holds, a further call opens nothing and returns
  // false.
  if (joystickSetupGO) return false;
  engine::Object* copy = world.instantiate(kJoystickSetupResource);
  if (!copy) return false;
  JoystickSetup* wizard = copy->getComponent<JoystickSetup>();
  if (!wizard) {
    engine::log::error("ZarvexInput.InitializeJoystickSetup: \"" + std::string(kJoystickSetupResource) +
                       "\" holds no JoystickSetup; the copy is removed");
    world.destroy(*copy);
    return false;
  }
  joystickSetupGO = wizard;

  // Parameters are optional. Without an enabled set the wizard opens with no controls given here,
  // and the result is still true.
  const JoystickSetupParameters* parameters = firstInLoadedScenes<JoystickSetupParameters>(world);
  if (parameters && parameters->enabled()) {
    for (const ParametersField& entry : parameters->controlsToSetup) {
      const auto control = static_cast<std::int32_t>(entry.controlToSetup);
      // Axes and buttons share one number range: values from kFirstButtonControl up are buttons,
      // so kFirstButtonControl + 3 becomes button 3, and lower ones are axes.
      if (control >= kFirstButtonControl) {
        wizard->SetControl(static_cast<Button>(control - kFirstButtonControl), entry.description,
                           entry.picture);
        continue;
      }
      const auto axis = static_cast<Axis>(control);
      switch (entry.checkDirection) {
        case CheckDirection::Disable:
          wizard->SetControl(axis, entry.description, entry.picture);
          break;
        case CheckDirection::CheckForward:
          wizard->SetControl(axis, true, entry.description, entry.picture);
          break;
        case CheckDirection::CheckBack:
          wizard->SetControl(axis, false, entry.description, entry.picture);
          break;
        default:
          break;
      }
    }
  }
  return true;
}

// Stored preferences are untouched, so a later LoadJoystickPrefs can bring the saved mapping back.
// An open wizard is only forgotten, not destroyed, after which InitializeJoystickSetup can open
// another.
void ZarvexInput::restoreDefaults() {
  joystickButtons = kDefaultButtons;
  joystickAxis = kDefaultAxes;
  joystickAxisDir = kDefaultAxisDirs;
  joystickSetupGO = nullptr;
}
