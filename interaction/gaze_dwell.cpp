/*
 * Times a dwell click in two layers: a stateless step that works on the caller's timer, and a
 * class that sums frame times into a clock and feeds it.
 */
#include "interaction/gaze_dwell.h"

DwellPass continueDwell(double& lookTimer, float timeToLookPress, double now, bool ringShown) {
  DwellPass pass;
  if (ringShown) {
    pass.fillRing = true;
    // In the clicking pass this passes 1, but the click clears ringShown_ in update, which then
    // reports 0.
    pass.fill = static_cast<float>((now - lookTimer) / timeToLookPress);
  } else if (now - lookTimer > 0.0) {
    pass.showRing = true;
  }
  if (now - lookTimer > timeToLookPress) {
    pass.click = true;
    // With 2 s and a click at 10, the timer becomes 16, so the next click comes after 18.
    lookTimer = now + kDwellPauseAfterClick * timeToLookPress;
  }
  return pass;
}

GazeDwell::Frame GazeDwell::update(std::uint64_t target, double frameSeconds) {
  now_ += frameSeconds;
  Frame frame;
  if (target == kNoTarget || target != lastTarget_) {
    // Off every target, or onto another one: a new dwell (or none) without a ring.
    lastTarget_ = target;
    lookTimer_ = now_;
    ringShown_ = false;
    return frame;
  }
  const DwellPass pass = continueDwell(lookTimer_, timeToLookPress_, now_, ringShown_);
  if (pass.showRing) {
    ringShown_ = true;
    fill_ = 0.0f;
  }
  if (pass.fillRing) fill_ = pass.fill;
  if (pass.click) {
    ringShown_ = false;
    frame.clicked = true;
    frame.target = target;
  }
  frame.ringShown = ringShown_;
  frame.fill = ringShown_ ? fill_ : 0.0f;
  return frame;
}
