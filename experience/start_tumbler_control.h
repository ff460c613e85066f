#pragma once
// StartTumbler_control: an animated switch that starts when the gaze marker (the object named
// exactly "rayOBJ") stays inside its sphere trigger for 3 s. Its object carries the sphere
// collider (a trigger) and an animation controller whose transitions use the triggers "idle",
// "enter" and "exit".
//
// Each entry of the marker asks for the enter animation and starts a new run of the hold routine
// `Starter`: 3 s of game clock later it sets `isStart` when the marker is inside at that moment
// ("NOW_START" in the log), and clears it otherwise; earlier runs keep running, so a marker that
// left and came back in time for an earlier run's check starts the switch too. Each exit asks
// for the exit animation. Every frame (per-frame phase) the first request set, in the order
// idle, enter, exit, is played, and the trigger collider is enabled exactly while `isStart` is
// false: a started switch takes no more notifications.

#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"

class StartTumbler_control final : public engine::ComponentBase<StartTumbler_control> {
 public:
  static constexpr double kHoldSeconds = 3.0;

  // Taken from the same object when first active.
  engine::Ref<engine::SphereCollider> collider;
  engine::Ref<engine::Animator> animator;
  // At most one request is true after any trigger event.
  bool triggerIdle = false;
  bool triggerEnter = false;
  bool triggerExit = false;
  bool isStart = false;

  // The hold routine: waits 3 s of game clock, then sets or clears `isStart`.
  engine::Routine Starter();
  // Each sets its own animation trigger and resets the other two, in the order idle, enter, exit.
  void AnimIdle();
  void AnimEnter();
  void AnimExit();

 protected:
  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
};
