#pragma once
// The orientation filter of the simulated sensor libraries, built as a phone's own game-rotation
// sensor is:
// - it integrates the gyroscope minus its bias estimate;
// - it pulls the tilt towards the accelerometer's gravity with a weight that falls as |a| moves
//   away from 1 g (a head being accelerated), and turns that correction back about the
//   vertical by the heading it gave the direction the head looks, times cos² of that
//   direction's elevation: a tilt correction leaves the yaw of a level look as it was, and
//   near the vertical, where the heading means little, it is left as the correction made it;
// - it estimates the gyroscope's bias on all three axes while the phone is still (the
//   gyroscope and the accelerometer both steady for a second): the gyroscope's mean is then the
//   bias, its horizontal part always (the accelerometer proves the phone does not tilt), its
//   part about the vertical only when it lies within `stillVerticalBound` of the current
//   estimate, since a steady turn about the vertical looks exactly like a bias to both
//   sensors;
// - while the phone is still it holds its heading: the gyroscope's turn about the vertical is
//   left out, sample by sample, for as long as each sample's turn about it stays within
//   `holdVerticalBound` of the bias estimate. A phone lying still does not turn, and the noise
//   and the bias left in a gyroscope's reading would otherwise add up to a drift of a few
//   tenths of a degree a minute;
// - while it moves slowly with |a| close to 1 g, it learns the bias about the axes that are
//   level at the moment from the tilt error the accelerometer shows (a bias about a level axis
//   tilts the estimate steadily, which nothing else does for long), slowly enough that the
//   accelerations of a hand-held phone average out. The part about the vertical is not seen
//   by the accelerometer and is held, as it is when the phone moves fast or is accelerated.
// - under the same conditions it learns the accelerometer's own offset (a phone's reads a few
//   hundredths of a g off on each axis), subtracted from every reading: |a| off 1 g shows its
//   part along gravity, and the tilt error while the phone tilts the rest. An offset shifts the
//   measured up by a fixed amount in the phone's frame, so its tilt error changes only as the
//   phone turns, and each such change would otherwise be taught to the bias as if the
//   gyroscope had drifted; a bias's error stays while the phone does not tilt, and there
//   only the bias can hold it off.
// It has no magnetometer, so nothing holds the yaw: whatever bias is left about the vertical
// turns into yaw drift, as on a real phone.
//
// Samples are in the head frame (x right, y up, z towards the viewer; sim/head_axes.h). The
// first usable sample sets the tilt from its accelerometer reading with yaw 0, so the yaw is
// measured from the heading the head had when the sensors started.
//
// Free of the engine and of allocations, so that the native sensor library is built from it
// too and a sample costs the same every time.

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sim {

struct OrientationFilterSettings {
  // Radians per second of correction per unit of tilt error at full weight: the tilt follows
  // the accelerometer with a time constant of about 1 / tiltGain seconds.
  double tiltGain = 1.0;
  // The accelerometer's weight is 1 at |a| = 1 g and falls linearly to 0 at this distance from
  // it (g).
  double accelTolerance = 0.2;
  // Still: over the last kStillBlocks blocks of `stillBlockSeconds`, every block's mean stays
  // within `stillGyroSpread` (deg/s) and `stillAccelSpread` (g) of the window's mean on every
  // axis, and |a| within `stillAccelTolerance` of 1 g.
  double stillBlockSeconds = 0.25;
  double stillGyroSpread = 0.5;
  double stillAccelSpread = 0.01;
  double stillAccelTolerance = 0.05;
  // Degrees per second: the largest step of the vertical bias a still window may teach.
  double stillVerticalBound = 3.0;
  // Seconds: the bias follows a still window's mean with this time constant.
  double stillBiasTime = 2.0;
  // Degrees per second: while still, a sample turning by more than this about the vertical
  // (after the bias) ends the hold of the heading at once; the next still window starts it
  // again. A phone gyroscope's noise stays well within it; a head that starts to turn passes
  // it within a few hundredths of a second.
  double holdVerticalBound = 1.5;
  // While moving: per second, the bias estimate moves by this many rad/s per radian of tilt
  // error (1/s²; the estimate follows a steady bias with a time constant of about
  // tiltGain / motionBiasGain seconds), while |a| is within `motionBiasAccelTolerance` (g) of
  // 1 g (the weight falling linearly to 0 there), the turn rate below `motionBiasMaxRate`
  // (deg/s) and the tilt error below `motionBiasMaxError` (degrees): a bias within the few
  // deg/s that phone gyroscopes show holds a steady error of bias / tiltGain, so larger errors
  // come from a hard acceleration, not from a bias. A time constant of 10 s lets a phone's
  // few deg/s about a level axis be learned within the first half minute of hand-held motion,
  // before it has turned into much yaw; the gates passing only a part of the time, the
  // accelerations of a moving hand still average out over it.
  double motionBiasGain = 0.1;
  double motionBiasAccelTolerance = 0.05;
  double motionBiasMaxRate = 30.0;
  double motionBiasMaxError = 5.0;
  // Time constants of the tilt correction (at full weight) that pass before anything is learned
  // while moving: the start's tilt comes from one accelerometer sample, and its error is
  // settling, not a bias.
  double motionBiasSettle = 4.0;
  // Under the same gates, the accelerometer's offset estimate (g, subtracted from every reading)
  // moves per second by `offsetGain` g per g that |a| is off 1 g, along the reading, and by
  // `offsetTiltGain` g per radian of tilt error, so that the reading comes towards the
  // estimated up; never beyond `maxAccelOffset` (g) on any axis, the few hundredths of a g
  // phone accelerometers show. The tilt error counts only while the phone tilts (turns about a
  // level axis, after the bias) faster than `offsetTiltRate` deg/s, in full from twice that:
  // slower, an offset's error does not change, and a bias not yet learned tilts the phone at a
  // few deg/s.
  double offsetGain = 0.2;
  double offsetTiltGain = 1.0;
  double maxAccelOffset = 0.03;
  double offsetTiltRate = 5.0;
  // Degrees per second: the bias estimate never exceeds this on any axis.
  double maxBias = 15.0;
  // A gap between samples longer than this (seconds) is not integrated over.
  double maxStep = 1.0;
};

class OrientationFilter {
 public:
  static constexpr int kStillBlocks = 4;

  explicit OrientationFilter(OrientationFilterSettings settings = {});

  // gyro in degrees per second, accel in g, both in the head frame. A sample that is not after
  // the previous one, or that has a value that is not finite, is ignored and gives false.
  bool update(double time, glm::dvec3 gyroDegPerSecond, glm::dvec3 accelG);

  // Head to world, in the head frame; the identity until the first sample.
  const glm::dquat& orientation() const { return orientation_; }
  // The gyroscope bias estimate, degrees per second in the head frame.
  glm::dvec3 gyroBias() const { return bias_; }
  // The accelerometer offset estimate, g in the head frame.
  glm::dvec3 accelOffset() const { return offset_; }
  // True while the last window of samples was still.
  bool still() const { return still_; }
  // True while the heading is held: still, and no sample since has turned about the vertical.
  bool holdingHeading() const { return holding_; }
  bool started() const { return started_; }
  double lastTime() const { return lastTime_; }
  void reset();

 private:
  struct Block {
    glm::dvec3 gyro{0.0};
    glm::dvec3 accel{0.0};
  };
  void learnWhileMoving(double dt, const glm::dvec3& gyro, const glm::dvec3& accel, double g,
                        const glm::dvec3& error);
  void addToBlock(double dt, const glm::dvec3& gyro, const glm::dvec3& accel);
  void closeBlock();

  OrientationFilterSettings settings_;
  glm::dquat orientation_{1.0, 0.0, 0.0, 0.0};
  glm::dvec3 bias_{0.0};
  glm::dvec3 offset_{0.0};
  bool started_ = false;
  bool still_ = false;
  bool holding_ = false;
  double lastTime_ = 0.0;
  // Seconds of tilt correction so far, each weighted by the accelerometer's weight.
  double correctedSeconds_ = 0.0;
  // The block being filled: sums weighted by the sample intervals.
  Block sum_;
  double sumSeconds_ = 0.0;
  // The last closed blocks' means, the newest at `nextBlock_ - 1`.
  std::array<Block, kStillBlocks> blocks_{};
  int blocksFilled_ = 0;
  int nextBlock_ = 0;
};

// The row-major 4x4 matrix m[4r + c] of a rotation (no translation).
void rotationMatrixRowMajor(const glm::dquat& rotation, float (&m)[16]);

}  // namespace sim
