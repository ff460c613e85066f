/*
 * Links three parties through shared flags: the trigger callbacks record what the marker did, the
 * delayed routine decides whether the switch has started, and onUpdate turns the flags into
 * animation triggers and the collider's state. The callbacks never touch the animator or the
 * collider themselves.
 */
#include "experience/start_tumbler_control.h"

#include <string_view>

#include "engine/log.h"
#include "engine/object.h"

namespace {

constexpr std::string_view kMarkerName = "rayOBJ";

bool isMarker(const engine::Collider& other) { return other.object().name() == kMarkerName; }

}  // namespace

void StartTumbler_control::onStart() {
  triggerIdle = true;
  triggerEnter = false;
  triggerExit = false;
  isStart = false;
  animator = object().getComponent<engine::Animator>();
  collider = object().getComponent<engine::SphereCollider>();
}

void StartTumbler_control::onTriggerEnter(engine::Collider& other) {
  if (!isMarker(other)) return;
  triggerIdle = false;
  triggerEnter = true;
  triggerExit = false;
  (void)startRoutine(Starter());
}

void StartTumbler_control::onTriggerExit(engine::Collider& other) {
  if (!isMarker(other)) return;
  triggerIdle = false;
  // Clearing this flag is what cancels a hold: the waiting Starter is not stopped, it finds the
  // flag false when it wakes.
  triggerEnter = false;
  triggerExit = true;
}

engine::Routine StartTumbler_control::Starter() {
  co_await engine::waitSeconds(kHoldSeconds);
  // Entering at 0 s, leaving at 1 s and returning at 2 s starts the switch at 3 s, when the first
  // run looks.
  if (triggerEnter) {
    engine::log::info("NOW_START");
    isStart = true;
  } else {
    isStart = false;
  }
}

void StartTumbler_control::AnimIdle() {
  animator->setTrigger("idle");
  animator->resetTrigger("enter");
  animator->resetTrigger("exit");
}

void StartTumbler_control::AnimEnter() {
  animator->resetTrigger("idle");
  animator->setTrigger("enter");
  animator->resetTrigger("exit");
}

void StartTumbler_control::AnimExit() {
  animator->resetTrigger("idle");
  animator->resetTrigger("enter");
  animator->setTrigger("exit");
}

void StartTumbler_control::onUpdate() {
  if (triggerIdle) {
    AnimIdle();
  } else if (triggerEnter) {
    AnimEnter();
  } else if (triggerExit) {
    AnimExit();
  }
  collider->setEnabled(!isStart);
}
