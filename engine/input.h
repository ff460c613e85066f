#pragma once
// Input as the components read it: named axes, buttons and keys, mouse button 0 and the
// pointer, touches and the list of connected gamepads. Everything holds still for the whole
// frame; it changes only in `beginFrame`, which the frame loop calls once per frame at its
// "sample input" step, before any component runs.
//
// Held, went down and went up. Each key and button reports at most one down and one up per
// frame, and edges are never lost between frames:
// - a press since the previous frame reads as went down, and as held in this frame even when
//   the key was already let go again (a quick tap between two frames);
// - the release of such a tap reads as went up in the next frame, so a tap is down-and-held
//   in one frame and up in the following one, the same for every kind of control;
// - a release followed by a new press between two frames reads as went up and went down in
//   the same frame, still held.
//
// Named buttons are small mappings of the usual input configuration; a button is held while
// any of its inputs is held, and went down (up) in a frame where any of them went down (up):
//   "Fire1"  mouse button 0, "joystick button 0", "return"
//   "Submit" "return", "space", "joystick button 0"
//   "Cancel" "escape", "joystick button 1"
// The general axes are the source's value, or the keyboard's when that is larger in size:
//   "Horizontal" "right" or "d" (+1), "left" or "a" (-1)
//   "Vertical"   "up" or "w" (+1), "down" or "s" (-1)
// "Horizontal", "Vertical" and "Axis1" .. "Axis20" are clamped to -1 .. 1; the mouse axes are not.
//
// Touches. Each frame lists the touches in the order their fingers came down; a touch that
// ended or was cancelled is listed once more in the frame that reports it (and counted in
// `touchCount`). A touch that begins and ends between two frames is Began in one frame and
// Ended in the next. While touches stand in for the mouse (on by default, as on phones), the
// primary touch also drives mouse button 0 (held while any finger is down) and the mouse
// position.
//
// Unknown names read 0 or false and log one error the first time each name is asked
// ("Input axis X is not set up", "Input button X is not set up", "Input key X is unknown").
// Lookups by name never allocate; the id overloads skip the lookup. In the steady state a
// frame allocates nothing: all state is in fixed arrays; only a change in the gamepad list
// may allocate.

#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input_source.h"

namespace engine {

enum class InputButton : std::uint8_t { Fire1, Submit, Cancel, Count };
inline constexpr std::size_t kInputButtonCount = static_cast<std::size_t>(InputButton::Count);

std::optional<InputButton> buttonFromName(std::string_view name);
std::string_view buttonName(InputButton button);

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = -1;
  // Pixels from the bottom-left corner of the screen.
  glm::vec2 position{0.0f, 0.0f};
  // Movement since the previous frame; zero in the frame the touch began.
  glm::vec2 deltaPosition{0.0f, 0.0f};
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // With a fresh `ScriptedInputSource`.
  Input();
  explicit Input(std::unique_ptr<InputSource> source);

  // Replaces the source. What the new source did before counts as history: only what it
  // does from now on reads as going down or up. The current frame's answers are cleared.
  void setSource(std::unique_ptr<InputSource> source);
  InputSource& source() { return *source_; }
  // The source when it is a scripted one, else null.
  ScriptedInputSource* scriptedSource();

  // Called by the frame loop once per frame, at the "sample input" step.
  void beginFrame();

  float axis(std::string_view name) const;
  float axis(InputAxis axis) const { return axes_[static_cast<std::size_t>(axis)]; }

  bool buttonHeld(std::string_view name) const;
  bool buttonDown(std::string_view name) const;
  bool buttonUp(std::string_view name) const;
  bool buttonHeld(InputButton button) const { return buttonState(button).held; }
  bool buttonDown(InputButton button) const { return buttonState(button).down; }
  bool buttonUp(InputButton button) const { return buttonState(button).up; }

  bool keyHeld(std::string_view name) const;
  bool keyDown(std::string_view name) const;
  bool keyUp(std::string_view name) const;
  bool keyHeld(Key key) const { return keyState(key).held; }
  bool keyDown(Key key) const { return keyState(key).down; }
  bool keyUp(Key key) const { return keyState(key).up; }

  // `button` in 0 .. 2; other numbers read false (and log once per number).
  bool mouseButtonHeld(int button) const;
  bool mouseButtonDown(int button) const;
  bool mouseButtonUp(int button) const;
  // Pixels from the bottom-left corner of the screen.
  glm::vec2 mousePosition() const { return mousePosition_; }

  int touchCount() const { return touchCount_; }
  std::span<const Touch> touches() const {
    return {touches_.data(), static_cast<std::size_t>(touchCount_)};
  }
  // The touch at `index` in this frame's list; an index out of range logs and gives no value.
  std::optional<Touch> touch(int index) const;

  bool simulateMouseWithTouches() const { return simulateMouseWithTouches_; }
  void setSimulateMouseWithTouches(bool on) { simulateMouseWithTouches_ = on; }

  // One entry per gamepad slot, in connection order; "" for a slot whose gamepad is gone.
  std::span<const std::string> joystickNames() const { return joystickNames_; }

 private:
  struct FrameState {
    bool held = false;
    bool down = false;
    bool up = false;
  };
  struct Tracked {
    FrameState frame;
    std::uint32_t presses = 0;
    std::uint32_t releases = 0;
  };
  struct FingerTrack {
    bool live = false;
    std::uint32_t seenBegins = 0;
    std::uint32_t seenEnds = 0;
    std::uint64_t order = 0;
    glm::vec2 position{0.0f, 0.0f};
  };

  static void step(Tracked& tracked, const SourceControl& now);
  static void rebase(Tracked& tracked, const SourceControl& now);
  void rebaseAll();
  void sampleTouches();
  void sampleJoysticks();

  const FrameState& keyState(Key key) const { return keys_[static_cast<std::size_t>(key)].frame; }
  const FrameState& buttonState(InputButton button) const {
    return buttons_[static_cast<std::size_t>(button)];
  }
  const FrameState* buttonByName(std::string_view name) const;
  const FrameState* keyByName(std::string_view name) const;
  const FrameState* mouseState(int button) const;
  bool reportUnknown(std::set<std::string, std::less<>>& reported, std::string_view name) const;

  std::unique_ptr<InputSource> source_;
  std::array<Tracked, kKeyCount> keys_{};
  std::array<Tracked, kMouseButtonCount> sourceMouse_{};
  std::array<FrameState, kMouseButtonCount> mouse_{};
  std::array<FrameState, kInputButtonCount> buttons_{};
  std::array<float, kInputAxisCount> axes_{};
  glm::vec2 mousePosition_{0.0f, 0.0f};

  std::array<FingerTrack, kMaxTouches> fingers_{};
  std::array<Touch, kMaxTouches> touches_{};
  int touchCount_ = 0;
  std::uint64_t nextTouchOrder_ = 0;
  bool touchHeld_ = false;
  bool simulateMouseWithTouches_ = true;

  std::vector<std::string> joystickNames_;

  // Names already reported as unknown, so each is logged once.
  mutable std::set<std::string, std::less<>> unknownAxes_;
  mutable std::set<std::string, std::less<>> unknownButtons_;
  mutable std::set<std::string, std::less<>> unknownKeys_;
  mutable std::set<int> unknownMouseButtons_;
};

}  // namespace engine
