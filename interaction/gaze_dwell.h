#pragma once
// The timing of a dwell click, without the engine: the gaze module (VRInputModule) times its
// dwells with it, and so does the C API (sdk/zarvex.h) for programs with a UI of their own.
//
// A dwell begins in the first pass whose gaze rests on a dwell target (lookTimer := now). From
// the next pass on in which more than no time has passed the progress ring shows, first empty,
// then filled (now - lookTimer) / timeToLookPress; in the pass in which strictly more than
// timeToLookPress has passed the ring goes and the target is clicked, and lookTimer moves
// 3 x timeToLookPress into the future: a pause without a ring, after which the ring fills again,
// so a gaze that stays clicks every 4 x timeToLookPress. Times are seconds.

#include <cstdint>

// Seconds of resting gaze that make a click, unless set otherwise.
inline constexpr float kDefaultTimeToLookPress = 2.0f;
// The pause after a dwell click, in units of timeToLookPress.
inline constexpr double kDwellPauseAfterClick = 3.0;

// What one pass on the same dwell target asks of the ring and the target, in this order.
struct DwellPass {
  // The ring was not shown and the dwell has begun: show it, empty.
  bool showRing = false;
  // The ring is shown: set its fill to `fill`.
  bool fillRing = false;
  float fill = 0.0f;
  // The dwell is complete: hide the ring, then click the target.
  bool click = false;
};

// A pass on the dwell target of the previous pass at time `now`; `ringShown` whether its ring
// is shown. Moves lookTimer into the future after a click.
DwellPass continueDwell(double& lookTimer, float timeToLookPress, double now, bool ringShown);

// One dwell followed over the frames of a program that says, each frame, which target the gaze
// rests on and how long the frame took.
class GazeDwell {
 public:
  // No target: the gaze is on nothing that a dwell clicks.
  static constexpr std::uint64_t kNoTarget = 0;

  struct Frame {
    // The ring's fill, 0 .. 1, while it is shown; 0 otherwise.
    float fill = 0.0f;
    bool ringShown = false;
    // The dwell completed in this frame and clicked `target`.
    bool clicked = false;
    std::uint64_t target = kNoTarget;
  };

  explicit GazeDwell(float timeToLookPress = kDefaultTimeToLookPress)
      : timeToLookPress_(timeToLookPress) {}

  // The frame's pass: the clock moves on by `frameSeconds` (0 or more), then the gaze rests on
  // `target`.
  Frame update(std::uint64_t target, double frameSeconds);

 private:
  float timeToLookPress_;
  // Seconds since the first frame: the sum of the frame times.
  double now_ = 0.0;
  double lookTimer_ = 0.0;
  std::uint64_t lastTarget_ = kNoTarget;
  bool ringShown_ = false;
  float fill_ = 0.0f;
};
