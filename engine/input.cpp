/*
 * Turns an InputSource's counters and current values into answers that stay fixed for one frame.
 * beginFrame steps keys and mouse buttons, then touches, lets the touches drive mouse button 0,
 * and then builds the named buttons and axes; later stages read what earlier ones wrote, so the
 * order matters. Edges come from comparing the source's counters with those seen last, which is
 * why setSource has to rebase them. Lookups by name give a pointer into the frame's state, or null
 * for an unknown name.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/log.h"

namespace engine {

namespace {

constexpr std::array<std::string_view, kInputButtonCount> kButtonNames = {"Fire1", "Submit",
                                                                          "Cancel"};

// The inputs behind each named button (the table in the header).
constexpr Key kFire1Keys[] = {Key::JoystickButton0, Key::Return};
constexpr Key kSubmitKeys[] = {Key::Return, Key::Space, Key::JoystickButton0};
constexpr Key kCancelKeys[] = {Key::Escape, Key::JoystickButton1};
struct ButtonMapping {
  InputButton button;
  bool mouse0;
  std::span<const Key> keys;
};
// Needs an entry for each InputButton, because beginFrame writes only the buttons listed here.
constexpr std::array<ButtonMapping, kInputButtonCount> kButtonMappings = {{
    {InputButton::Fire1, true, kFire1Keys},
    {InputButton::Submit, false, kSubmitKeys},
    {InputButton::Cancel, false, kCancelKeys},
}};

bool isClamped(InputAxis axis) {
  return axis != InputAxis::MouseX && axis != InputAxis::MouseY &&
         axis != InputAxis::MouseScrollWheel;
}

}  // namespace

std::optional<InputButton> buttonFromName(std::string_view name) {
  for (std::size_t i = 0; i < kInputButtonCount; ++i)
    if (kButtonNames[i] == name) return static_cast<InputButton>(i);
  return std::nullopt;
}

std::string_view buttonName(InputButton button) {
  const auto index = static_cast<std::size_t>(button);
  return index < kInputButtonCount ? kButtonNames[index] : std::string_view{};
}

Input::Input() : Input(std::make_unique<ScriptedInputSource>()) {}

Input::Input(std::unique_ptr<InputSource> source) {
  joystickNames_.reserve(kMaxJoysticks);
  setSource(std::move(source));
}

void Input::setSource(std::unique_ptr<InputSource> source) {
  if (!source) {
    log::error("Input source must not be empty; keeping the current one");
    return;
  }
  source_ = std::move(source);
  rebaseAll();
}

ScriptedInputSource* Input::scriptedSource() {
  return dynamic_cast<ScriptedInputSource*>(source_.get());
}

// Takes over the source's counters, so past presses do not read as new. A key already held on the
// new source is next reported as held but not down, and its later release as up.
void Input::rebase(Tracked& tracked, const SourceControl& now) {
  tracked = Tracked{};
  tracked.presses = now.presses;
  tracked.releases = now.releases;
}

void Input::rebaseAll() {
  for (std::size_t i = 0; i < kKeyCount; ++i) rebase(keys_[i], source_->key(static_cast<Key>(i)));
  for (int b = 0; b < kMouseButtonCount; ++b)
    rebase(sourceMouse_[static_cast<std::size_t>(b)], source_->mouseButton(b));
  mouse_ = {};
  buttons_ = {};
  axes_ = {};
  for (int f = 0; f < kMaxTouches; ++f) {
    const SourceTouch now = source_->touch(f);
    // With live false and the begin count taken over, a finger already down stays unlisted until
    // it comes down again.
    fingers_[static_cast<std::size_t>(f)] =
        FingerTrack{false, now.begins, now.ends, 0, now.position};
  }
  touchCount_ = 0;
  touchHeld_ = false;
  mousePosition_ = source_->mousePosition();
  joystickNames_.clear();
}

// Compares counters because a press and release between two frames leave the source's held flag
// unchanged. A tap from rest raises presses and releases from 0 to 1: this call gives held and
// down, and the next finds equal counters and held false, and gives up. Only inequality is tested,
// so a counter may wrap.
void Input::step(Tracked& tracked, const SourceControl& now) {
  const bool pressed = now.presses != tracked.presses;
  const bool released = now.releases != tracked.releases;
  const bool wasHeld = tracked.frame.held;
  // A press since the last frame holds for this frame even if it was let go already, so its
  // release is reported in the next frame and no consumer misses a quick tap.
  tracked.frame.held = now.held || pressed;
  tracked.frame.down = pressed;
  // Requiring wasHeld keeps a tap's own release out of its first frame; released catches a release
  // that was followed by a new press.
  tracked.frame.up = wasHeld && (!tracked.frame.held || released);
  tracked.presses = now.presses;
  tracked.releases = now.releases;
}

void Input::beginFrame() {
  for (std::size_t i = 0; i < kKeyCount; ++i) step(keys_[i], source_->key(static_cast<Key>(i)));
  for (int b = 0; b < kMouseButtonCount; ++b)
    step(sourceMouse_[static_cast<std::size_t>(b)], source_->mouseButton(b));

  sampleTouches();

  // mouse_ is a copy, so the touches merged in below do not reach step's wasHeld for the real
  // button in the next frame.
  for (int b = 0; b < kMouseButtonCount; ++b)
    mouse_[static_cast<std::size_t>(b)] = sourceMouse_[static_cast<std::size_t>(b)].frame;
  mousePosition_ = source_->mousePosition();
  if (simulateMouseWithTouches_) {
    const bool wasHeld = touchHeld_;
    // A finger that ended in sampleTouches is no longer live, so the last lift gives up in the
    // frame that lists the touch as ended. With two fingers down, lifting one gives no edge.
    touchHeld_ =
        std::any_of(fingers_.begin(), fingers_.end(), [](const FingerTrack& f) { return f.live; });
    auto& primary = mouse_[0];
    primary.held = primary.held || touchHeld_;
    primary.down = primary.down || (touchHeld_ && !wasHeld);
    primary.up = primary.up || (wasHeld && !touchHeld_);
    // An ended touch is still listed, so a lone finger's release reads at its last known point.
    if (touchCount_ > 0) mousePosition_ = touches_[0].position;
  } else {
    // Forgets the held finger, so switching the simulation back on while one is down reads as a
    // new press.
    touchHeld_ = false;
  }

  for (const auto& mapping : kButtonMappings) {
    FrameState state;
    if (mapping.mouse0) state = mouse_[0];
    for (const Key k : mapping.keys) {
      const FrameState& key = keyState(k);
      state.held = state.held || key.held;
      state.down = state.down || key.down;
      state.up = state.up || key.up;
    }
    buttons_[static_cast<std::size_t>(mapping.button)] = state;
  }

  for (std::size_t i = 0; i < kInputAxisCount; ++i)
    axes_[i] = source_->axis(static_cast<InputAxis>(i));
  auto fromKeys = [this](Key plus, Key plusAlt, Key minus, Key minusAlt) {
    return ((keyHeld(plus) || keyHeld(plusAlt)) ? 1.0f : 0.0f) -
           ((keyHeld(minus) || keyHeld(minusAlt)) ? 1.0f : 0.0f);
  };
  auto takeLarger = [this](InputAxis axis, float keys) {
    float& value = axes_[static_cast<std::size_t>(axis)];
    // A tie keeps the source's value: 0.4 gives way to a key's -1, but 1 is kept against it.
    if (std::fabs(keys) > std::fabs(value)) value = keys;
  };
  takeLarger(InputAxis::Horizontal, fromKeys(Key::RightArrow, Key::D, Key::LeftArrow, Key::A));
  takeLarger(InputAxis::Vertical, fromKeys(Key::UpArrow, Key::W, Key::DownArrow, Key::S));
  // Clamping comes after the comparison, so a source value of -3 still beats a key's 1 and then
  // becomes -1.
  for (std::size_t i = 0; i < kInputAxisCount; ++i)
    if (isClamped(static_cast<InputAxis>(i))) axes_[i] = std::clamp(axes_[i], -1.0f, 1.0f);

  sampleJoysticks();
}

// Follows each finger by its begin and end counts. It relies on the source keeping ends equal to
// begins while a finger is up and one less while it is down.
void Input::sampleTouches() {
  // Listed in the order the fingers came down; at most kMaxTouches entries, so a small
  // insertion sort keeps this allocation-free.
  std::array<std::uint64_t, kMaxTouches> order{};
  touchCount_ = 0;
  auto emit = [&](const Touch& touch, std::uint64_t touchOrder) {
    int at = touchCount_++;
    // Moves later arrivals up one place in both arrays: with orders 7 then 3 emitted, 7 goes to
    // index 1 and 3 to index 0. Each finger emits at most once per call, so the arrays cannot
    // overflow.
    while (at > 0 && order[static_cast<std::size_t>(at - 1)] > touchOrder) {
      touches_[static_cast<std::size_t>(at)] = touches_[static_cast<std::size_t>(at - 1)];
      order[static_cast<std::size_t>(at)] = order[static_cast<std::size_t>(at - 1)];
      --at;
    }
    touches_[static_cast<std::size_t>(at)] = touch;
    order[static_cast<std::size_t>(at)] = touchOrder;
  };

  for (int f = 0; f < kMaxTouches; ++f) {
    FingerTrack& track = fingers_[static_cast<std::size_t>(f)];
    const SourceTouch now = source_->touch(f);
    Touch touch;
    touch.fingerId = f;
    if (track.live) {
      if (now.ends != track.seenEnds) {
        // The contact we reported has ended. When the finger came down again since, that
        // new contact begins in the next frame, so each frame shows one contact per finger.
        const bool newContactSince = now.begins != track.seenBegins;
        // lastEndCancelled describes only the newest end. If contact 5 was reported, ends at 5 is
        // its own end; at 6 the flag belongs to contact 6, so this one reads as Ended.
        const bool endIsLatest = now.ends == track.seenBegins;
        touch.phase =
            (endIsLatest && now.lastEndCancelled) ? TouchPhase::Cancelled : TouchPhase::Ended;
        // After a new contact the source's position belongs to that one, so the last position seen
        // is used and the movement is zero.
        touch.position = newContactSince ? track.position : now.position;
        touch.deltaPosition = touch.position - track.position;
        track.live = false;
        track.seenEnds = track.seenBegins;
        emit(touch, track.order);
      } else {
        touch.position = now.position;
        touch.deltaPosition = now.position - track.position;
        touch.phase =
            touch.deltaPosition == glm::vec2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        track.position = now.position;
        emit(touch, track.order);
      }
    } else if (now.begins != track.seenBegins) {
      // Several taps of one finger between two frames read as one; all but the latest
      // contact have ended, and the latest ends in the next frame if it already has.
      track.live = true;
      track.seenBegins = now.begins;
      // This is the end count of a contact still down. Three quick taps leave begins and ends at
      // 3, so seenEnds is 2 and the next frame sees the end; were the finger still down, ends
      // would be 2 and the touch would go on.
      track.seenEnds = now.begins - 1;
      track.order = ++nextTouchOrder_;
      track.position = now.position;
      touch.position = now.position;
      touch.phase = TouchPhase::Began;
      emit(touch, track.order);
    }
  }
}

void Input::sampleJoysticks() {
  const int count = std::clamp(source_->joystickSlotCount(), 0, kMaxJoysticks);
  if (joystickNames_.size() != static_cast<std::size_t>(count))
    joystickNames_.resize(static_cast<std::size_t>(count));
  for (int slot = 0; slot < count; ++slot) {
    const std::string_view name = source_->joystickName(slot);
    std::string& kept = joystickNames_[static_cast<std::size_t>(slot)];
    if (kept != name) kept.assign(name);
  }
}

// True comes back only the first time a name is seen. The find takes the string_view as it is, so
// only that first report allocates.
bool Input::reportUnknown(std::set<std::string, std::less<>>& reported,
                          std::string_view name) const {
  if (reported.find(name) != reported.end()) return false;
  reported.emplace(name);
  return true;
}

float Input::axis(std::string_view name) const {
  if (const auto id = axisFromName(name)) return axis(*id);
  if (reportUnknown(unknownAxes_, name))
    log::error("Input axis " + std::string(name) + " is not set up");
  return 0.0f;
}

const Input::FrameState* Input::buttonByName(std::string_view name) const {
  if (const auto id = buttonFromName(name)) return &buttonState(*id);
  if (reportUnknown(unknownButtons_, name))
    log::error("Input button " + std::string(name) + " is not set up");
  return nullptr;
}

const Input::FrameState* Input::keyByName(std::string_view name) const {
  if (const auto id = keyFromName(name)) return &keyState(*id);
  if (reportUnknown(unknownKeys_, name))
    log::error("Input key " + std::string(name) + " is unknown");
  return nullptr;
}

bool Input::buttonHeld(std::string_view name) const {
  const FrameState* state = buttonByName(name);
  return state && state->held;
}

bool Input::buttonDown(std::string_view name) const {
  const FrameState* state = buttonByName(name);
  return state && state->down;
}

bool Input::buttonUp(std::string_view name) const {
  const FrameState* state = buttonByName(name);
  return state && state->up;
}

bool Input::keyHeld(std::string_view name) const {
  const FrameState* state = keyByName(name);
  return state && state->held;
}

bool Input::keyDown(std::string_view name) const {
  const FrameState* state = keyByName(name);
  return state && state->down;
}

bool Input::keyUp(std::string_view name) const {
  const FrameState* state = keyByName(name);
  return state && state->up;
}

// Reads mouse_, which includes the touches, and not the source's raw buttons.
const Input::FrameState* Input::mouseState(int button) const {
  if (button >= 0 && button < kMouseButtonCount) return &mouse_[static_cast<std::size_t>(button)];
  if (unknownMouseButtons_.insert(button).second)
    log::error("Input mouse button " + std::to_string(button) + " does not exist");
  return nullptr;
}

bool Input::mouseButtonHeld(int button) const {
  const FrameState* state = mouseState(button);
  return state && state->held;
}

bool Input::mouseButtonDown(int button) const {
  const FrameState* state = mouseState(button);
  return state && state->down;
}

bool Input::mouseButtonUp(int button) const {
  const FrameState* state = mouseState(button);
  return state && state->up;
}

// Gives a copy, which stays valid when the list changes. Unlike unknown names, a bad index is
// logged each time.
std::optional<Touch> Input::touch(int index) const {
  if (index >= 0 && index < touchCount_) return touches_[static_cast<std::size_t>(index)];
  log::error("Input touch index " + std::to_string(index) + " is out of range (" +
             std::to_string(touchCount_) + " touches)");
  return std::nullopt;
}

}  // namespace engine
