#pragma once
// Where input comes from: the raw controls of the device (keys, mouse buttons, axes, touch
// contacts, connected gamepads) as a source reports them right now. `Input` samples a source
// once per frame and works out what went down and up; a source knows nothing about frames.
//
// Names are the ones the system asks for: keys "a" .. "z", "0" .. "9", "space", "return",
// "escape", "backspace", "tab", "up", "down", "left", "right", "left shift", "right shift",
// "left ctrl", "right ctrl", "left alt", "right alt", "joystick button 0" .. "joystick button 19";
// axes "Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Axis1" .. "Axis20".
// Names are matched exactly (case included). Gamepad buttons and axes are those of any
// connected gamepad, as engines report them without a gamepad number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// clang-format off
enum class Key : std::uint8_t {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Backspace, Tab,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  JoystickButton0, JoystickButton1, JoystickButton2, JoystickButton3, JoystickButton4,
  JoystickButton5, JoystickButton6, JoystickButton7, JoystickButton8, JoystickButton9,
  JoystickButton10, JoystickButton11, JoystickButton12, JoystickButton13, JoystickButton14,
  JoystickButton15, JoystickButton16, JoystickButton17, JoystickButton18, JoystickButton19,
  Count
};
// clang-format on
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);
inline constexpr int kJoystickButtonCount = 20;

// clang-format off
enum class InputAxis : std::uint8_t {
  Horizontal, Vertical, MouseX, MouseY, MouseScrollWheel,
  Axis1, Axis2, Axis3, Axis4, Axis5, Axis6, Axis7, Axis8, Axis9, Axis10,
  Axis11, Axis12, Axis13, Axis14, Axis15, Axis16, Axis17, Axis18, Axis19, Axis20,
  Count
};
// clang-format on
inline constexpr std::size_t kInputAxisCount = static_cast<std::size_t>(InputAxis::Count);
inline constexpr int kJoystickAxisCount = 20;

inline constexpr int kMouseButtonCount = 3;
// Finger ids run from 0 to kMaxTouches - 1, as phones number their contacts.
inline constexpr int kMaxTouches = 10;
inline constexpr int kMaxJoysticks = 8;

// Lookups never allocate; an unknown name gives no value.
std::optional<Key> keyFromName(std::string_view name);
std::string_view keyName(Key key);
// "joystick button n" for n in 0 .. 19.
std::optional<Key> joystickButtonKey(int number);
std::optional<InputAxis> axisFromName(std::string_view name);
std::string_view axisName(InputAxis axis);
// "Axis" n for n in 1 .. 20.
std::optional<InputAxis> joystickAxis(int number);

// A key or button as the source sees it: held now, and how many times it went down and up
// since the source was made. The counters let `Input` see a press and a release that both
// happen between two frames; they only ever grow (wrapping is harmless, only change counts).
struct SourceControl {
  bool held = false;
  std::uint32_t presses = 0;
  std::uint32_t releases = 0;
};

// One finger slot. `begins` and `ends` count contacts of this finger since the source was
// made; `position` is the latest one (kept after the finger lifts). `lastEndCancelled` says
// whether the latest end was a cancellation (the system took the touch away) rather than a lift.
struct SourceTouch {
  bool down = false;
  glm::vec2 position{0.0f, 0.0f};
  std::uint32_t begins = 0;
  std::uint32_t ends = 0;
  bool lastEndCancelled = false;
};

// Positions are pixels from the bottom-left corner of the screen. Axis values are the raw
// device values: gamepad axes and the general axes in -1 .. 1, "Mouse X" / "Mouse Y" the
// pointer movement of the current frame at 0.1 per pixel, "Mouse ScrollWheel" the scroll of
// the frame. Implementations answer on the main thread; a real one may collect events on
// another thread, but must hand out a consistent picture here.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual SourceControl key(Key key) const = 0;
  // `button` in 0 .. kMouseButtonCount - 1.
  virtual SourceControl mouseButton(int button) const = 0;
  virtual float axis(InputAxis axis) const = 0;
  virtual glm::vec2 mousePosition() const = 0;
  // `fingerId` in 0 .. kMaxTouches - 1.
  virtual SourceTouch touch(int fingerId) const = 0;
  // Gamepad slots in connection order, at most kMaxJoysticks; an empty name is a slot whose
  // gamepad was disconnected (engines keep the slot so numbering stays stable).
  virtual int joystickSlotCount() const = 0;
  virtual std::string_view joystickName(int slot) const = 0;
};

// The source that tests and motion scenarios drive. Everything it is told holds until it is
// told otherwise (an axis stays deflected, a key stays held). Pressing a held key or
// releasing a free one changes nothing, as with a real keyboard; bad arguments (unknown names,
// finger ids out of range, moving a finger that is not down) log an error and change nothing.
class ScriptedInputSource final : public InputSource {
 public:
  ScriptedInputSource();

  // Answers false (after logging) for an unknown axis name.
  bool setAxis(std::string_view name, float value);
  void setAxis(InputAxis axis, float value);

  void pressKey(Key key);
  void releaseKey(Key key);
  // A press and a release at once, as a quick tap between two frames.
  void tapKey(Key key);
  bool pressKey(std::string_view name);
  bool releaseKey(std::string_view name);
  bool tapKey(std::string_view name);

  void pressMouseButton(int button);
  void releaseMouseButton(int button);
  void setMousePosition(glm::vec2 pixels);

  void touchDown(int fingerId, glm::vec2 pixels);
  void touchMove(int fingerId, glm::vec2 pixels);
  void touchUp(int fingerId);
  void touchCancel(int fingerId);

  // Takes the first empty slot, or a new one; answers the slot, or -1 when all are in use.
  int connectJoystick(std::string_view name);
  // Empties the slot; the slot stays in the list.
  void disconnectJoystick(int slot);

  SourceControl key(Key key) const override;
  SourceControl mouseButton(int button) const override;
  float axis(InputAxis axis) const override;
  glm::vec2 mousePosition() const override;
  SourceTouch touch(int fingerId) const override;
  int joystickSlotCount() const override;
  std::string_view joystickName(int slot) const override;

 private:
  static void press(SourceControl& control);
  static void release(SourceControl& control);
  SourceTouch* liveFinger(int fingerId, std::string_view action);
  void endTouch(int fingerId, bool cancelled, std::string_view action);

  std::array<SourceControl, kKeyCount> keys_{};
  std::array<SourceControl, kMouseButtonCount> mouseButtons_{};
  std::array<float, kInputAxisCount> axes_{};
  glm::vec2 mousePosition_{0.0f, 0.0f};
  std::array<SourceTouch, kMaxTouches> touches_{};
  std::vector<std::string> joysticks_;
};

}  // namespace engine
