/*
 * Runs a small state machine whose links refer to states by index. enter() makes a state current
 * and fixes its clock and motion start; applyMotion() later works the pose out from those two
 * values and the motion, so nothing is accumulated from frame to frame. Setters only raise or
 * lower flags, and onLateUpdate() turns them into state changes. States must be added before the
 * transitions that name them.
 */
#include "engine/animator.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

Animator::Animator(const Animator& other)
    : ComponentBase<Animator>(other), states_(other.states_), links_(other.links_) {
  // Names are copied with their flags lowered; current_ keeps its initial -1, so the copy enters
  // state 0 when it is enabled.
  for (const auto& [name, set] : other.triggers_) triggers_.emplace(name, false);
}

bool Animator::addState(AnimatorState state) {
  if (state.name.empty() || stateIndex(state.name) >= 0) {
    log::error("animator on " + object().name() + ": state \"" + state.name +
               "\" refused (empty or already there)");
    return false;
  }
  states_.push_back(std::move(state));
  if (current_ < 0 && enabled()) enter(0);
  return true;
}

bool Animator::addTransition(AnimatorTransition transition) {
  const int from = transition.from ? stateIndex(*transition.from) : -1;
  const int to = stateIndex(transition.to);
  // An index of -1 stands both for any state and for a name not found, so `from` itself is tested
  // to tell them apart.
  if ((transition.from && from < 0) || to < 0 || transition.trigger.empty()) {
    log::error("animator on " + object().name() + ": transition " +
               (transition.from ? "\"" + *transition.from + "\"" : std::string("any state")) +
               " -> \"" + transition.to + "\" on \"" + transition.trigger +
               "\" refused (unknown state or no trigger)");
    return false;
  }
  // Keeps the flag of a trigger that an earlier transition already uses, even if it is set.
  triggers_.try_emplace(transition.trigger, false);
  links_.push_back({from, std::move(transition.trigger), to});
  return true;
}

void Animator::setTrigger(std::string_view name) {
  if (knownTrigger(name)) triggers_.find(name)->second = true;
}

void Animator::resetTrigger(std::string_view name) {
  if (knownTrigger(name)) triggers_.find(name)->second = false;
}

bool Animator::isTriggerSet(std::string_view name) const {
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

const std::string& Animator::currentStateName() const {
  static const std::string kNone;
  return current_ < 0 ? kNone : states_[static_cast<std::size_t>(current_)].name;
}

double Animator::timeInState() const { return current_ < 0 ? 0.0 : now() - enteredAt_; }

void Animator::onEnable() {
  if (!states_.empty()) enter(0);
}

void Animator::onLateUpdate() {
  if (current_ < 0) return;
  // Any-state links first, then the current state's: two passes keep each group in its order.
  for (int pass = 0; pass < 2; ++pass) {
    const int wanted = pass == 0 ? -1 : current_;
    for (const Link& link : links_) {
      if (link.from != wanted || link.to == current_) continue;
      // The lookup cannot fail: addTransition() registers the trigger of every link it stores.
      auto trigger = triggers_.find(link.trigger);
      if (!trigger->second) continue;
      trigger->second = false;
      enter(link.to);
      // Writes the new state's first pose in this same frame rather than leaving the old one on
      // show.
      applyMotion();
      return;
    }
  }
  applyMotion();
}

int Animator::stateIndex(std::string_view name) const {
  auto it = std::find_if(states_.begin(), states_.end(),
                         [&](const AnimatorState& s) { return s.name == name; });
  return it == states_.end() ? -1 : static_cast<int>(it - states_.begin());
}

bool Animator::knownTrigger(std::string_view name) const {
  if (triggers_.count(name) > 0) return true;
  if (reported_.insert(std::string(name)).second)
    log::error("animator on " + object().name() + ": no trigger \"" + std::string(name) +
               "\"; ignored");
  return false;
}

void Animator::enter(int index) {
  current_ = index;
  enteredAt_ = now();
  const auto& motion = states_[static_cast<std::size_t>(index)].motion;
  if (!motion) return;
  if (motion->from) {
    motionStart_ = *motion->from;
    return;
  }
  motionStart_ = currentValue(motion->property);
  // Going from 350 to 10 degrees, the difference is 20, so the start becomes -10 and the blend
  // turns 20 degrees forward rather than 340 back.
  if (motion->property == AnimatedProperty::LocalEulerAngles)
    for (int axis = 0; axis < 3; ++axis)
      motionStart_[axis] = motion->to[axis] - deltaAngle(motionStart_[axis], motion->to[axis]);
}

void Animator::applyMotion() {
  const auto& motion = states_[static_cast<std::size_t>(current_)].motion;
  if (!motion) return;
  const double t = timeInState();
  // The test avoids a division by zero, and the clamp holds the end value: with a duration of 2 s,
  // 0.5 s gives 0.25 and 3 s gives 1.
  const float factor =
      motion->duration > 0.0 ? clamp01(static_cast<float>(t / motion->duration)) : 1.0f;
  const Vec3 value = lerp(motionStart_, motion->to, factor);
  if (motion->property == AnimatedProperty::LocalPosition)
    transform().setLocalPosition(value);
  else
    transform().setLocalEulerAngles(value);
}

Vec3 Animator::currentValue(AnimatedProperty property) const {
  return property == AnimatedProperty::LocalPosition ? transform().localPosition()
                                                     : transform().localEulerAngles();
}

double Animator::now() const { return inWorld() ? world().time().time() : 0.0; }

}  // namespace engine
