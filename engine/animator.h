#pragma once
// An animation controller: named states joined by transitions that fire on named triggers, the
// way the system's animated switches are driven ("idle", "enter", "exit"). A state may move its
// object: the local position or the local Euler angles go from a start value to an end value
// over a duration, and hold the end value for as long as the state lasts.
//
// Evaluation runs in the late phase (engine/frame_order.h), after every per-frame hook, so a
// trigger set in any per-frame hook of frame N takes effect in frame N and the pose written then
// is the one drawn. Each late phase:
//   1. at most one transition fires: the any-state transitions first, then the current state's,
//      each group in the order added; the first whose trigger is set consumes it and its target
//      becomes the current state at once (no cross-fade), with time in state 0. A transition
//      into the state already current does not fire, and its trigger stays set.
//   2. the current state's motion writes the value for its time in state.
//
// A trigger stays set until a transition consumes it or it is reset. The triggers are the names
// the transitions use; setting or resetting any other name logs one error line (once per name
// and animator) and changes nothing.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

enum class AnimatedProperty {
  LocalPosition,     // scene units, in the parent's space
  LocalEulerAngles,  // degrees, see engine/math.h
};

// A straight move of one property. Euler angles are blended per axis as plain numbers, so a
// motion from 0 to 270 turns three quarters of the way round rather than the short way back.
struct StateMotion {
  AnimatedProperty property = AnimatedProperty::LocalPosition;
  // Unset: the value the object has when the state is entered (for angles, per axis the
  // equivalent nearest to `to`), so an interrupted motion goes on from where it stopped.
  std::optional<Vec3> from;
  Vec3 to{0.0f};
  // Game seconds from start to end; 0 or less lands on `to` at once.
  double duration = 0.0;
};

struct AnimatorState {
  std::string name;
  std::optional<StateMotion> motion;
};

struct AnimatorTransition {
  // The state it leaves; unset: any state.
  std::optional<std::string> from;
  std::string trigger;
  std::string to;
};

class Animator final : public ComponentBase<Animator> {
 public:
  Animator() = default;
  // A copy has the states and transitions; it starts in the default state with no trigger set.
  Animator(const Animator& other);

  // The first state added is the default state, entered when the animator is enabled (and at
  // once, if it is enabled already). An empty or repeated name is refused with one error line.
  bool addState(AnimatorState state);
  // Both states must exist and the trigger must be named; otherwise one error line, refused.
  bool addTransition(AnimatorTransition transition);

  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;

  // Empty while the animator has no state.
  const std::string& currentStateName() const;
  bool isInState(std::string_view name) const { return currentStateName() == name; }
  // Game seconds since the current state was entered.
  double timeInState() const;

 protected:
  // Enabling (at creation too) starts the default state again; triggers keep their values.
  void onEnable() override;
  void onLateUpdate() override;

 private:
  struct Link {
    int from;  // -1: any state
    std::string trigger;
    int to;
  };

  int stateIndex(std::string_view name) const;
  // False, after the error line, for a name that no transition uses.
  bool knownTrigger(std::string_view name) const;
  void enter(int index);
  void applyMotion();
  Vec3 currentValue(AnimatedProperty property) const;
  double now() const;

  std::vector<AnimatorState> states_;
  std::vector<Link> links_;
  std::map<std::string, bool, std::less<>> triggers_;
  mutable std::set<std::string, std::less<>> reported_;
  int current_ = -1;
  double enteredAt_ = 0.0;
  // Where the current state's motion starts, fixed when the state is entered.
  Vec3 motionStart_{0.0f};
};

}  // namespace engine
