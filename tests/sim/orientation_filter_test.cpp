#include "sim/orientation_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sim/head_axes.h"

namespace sim {
namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

double largestAbs(const glm::dvec3& v) {
  return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
}

// The head's scene Euler angles (pitch, yaw, roll) from the filter's orientation.
glm::dvec3 sceneEulerDegrees(const glm::dquat& headFrame) {
  const glm::dquat q = mirrorZ(headFrame);
  const glm::dvec3 forward = q * glm::dvec3(0.0, 0.0, 1.0);
  const glm::dvec3 up = q * glm::dvec3(0.0, 1.0, 0.0);
  return {std::asin(-forward.y) * kRadToDeg, std::atan2(forward.x, forward.z) * kRadToDeg,
          up.y};
}

// The gravity a head at scene pitch and roll (degrees) reads, in the head frame.
glm::dvec3 gravityAt(double pitch, double roll) {
  const glm::dquat scene = sceneEuler(pitch, 0.0, roll);
  return mirrorZ(glm::conjugate(scene) * glm::dvec3(0.0, 1.0, 0.0));
}

// Starts the filter at a tilt read from one accelerometer sample, then feeds the level
// gravity of magnitude `g` with a still gyroscope for `seconds`.
OrientationFilter settle(double pitch, double roll, double g, double seconds) {
  OrientationFilter filter;
  filter.update(0.0, glm::dvec3(0.0), gravityAt(pitch, roll));
  for (int i = 1; i <= static_cast<int>(seconds * 200.0); ++i)
    filter.update(i / 200.0, glm::dvec3(0.0), g * glm::dvec3(0.0, 1.0, 0.0));
  return filter;
}

// The heading is restored in proportion to how level the look is: wholly for a level look,
// to within a hundredth of the tilt corrected for one 10 to 15 degrees off level.
TEST(OrientationFilter, TheTiltComesLevelWithoutTurningTheHeading) {
  struct Case {
    double pitch, roll, headingTolerance;
  };
  for (const Case c : {Case{30.0, 0.0, 0.01}, Case{0.0, 40.0, 0.01}, Case{0.0, -60.0, 0.01},
                       Case{10.0, 40.0, 0.4}, Case{-15.0, -60.0, 0.6}}) {
    SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << ", roll " << c.roll);
    const glm::dvec3 start = sceneEulerDegrees(settle(c.pitch, c.roll, 1.0, 0.0).orientation());
    EXPECT_NEAR(start.x, c.pitch, 0.01);
    const glm::dvec3 end = sceneEulerDegrees(settle(c.pitch, c.roll, 1.0, 8.0).orientation());
    EXPECT_NEAR(end.x, 0.0, 0.05);
    EXPECT_NEAR(end.z, 1.0, 1e-4);  // level: the head's up is the world's
    EXPECT_NEAR(end.y, start.y, c.headingTolerance);
  }
}

TEST(OrientationFilter, TheAccelerometerCountsLessTheFurtherItIsFromOneG) {
  // Weight 1 at 1 g, 0.5 at 1.1 g, nothing at 1.2 g and beyond: after a second the 30 degrees
  // of pitch have shrunk by about 1 - exp(-weight).
  struct Case {
    double g;
    double pitchAfter;
  };
  for (const Case c : {Case{1.0, 30.0 * std::exp(-1.0)}, Case{1.1, 30.0 * std::exp(-0.5)},
                       Case{0.9, 30.0 * std::exp(-0.5)}, Case{1.25, 30.0}, Case{0.6, 30.0}}) {
    SCOPED_TRACE(::testing::Message() << c.g << " g");
    const glm::dvec3 after = sceneEulerDegrees(settle(30.0, 0.0, c.g, 1.0).orientation());
    EXPECT_NEAR(after.x, c.pitchAfter, 1.0);
  }
}

// A level head that never holds still (it looks left and right, up to 20 deg/s) read by a
// gyroscope with `bias` (deg/s, head frame) and an accelerometer reading `g` times gravity; the
// filter's bias estimate after `seconds`.
glm::dvec3 biasAfterLookingAround(glm::dvec3 bias, double g, double seconds, double startPitch) {
  OrientationFilter filter;
  filter.update(0.0, bias, gravityAt(startPitch, 0.0));
  for (int i = 1; i <= static_cast<int>(seconds * 200.0); ++i) {
    const double t = i / 200.0;
    const double rate = 20.0 * std::sin(2.0 * 3.14159265358979323846 * t / 4.0);
    filter.update(t, glm::dvec3(0.0, rate, 0.0) + bias, g * glm::dvec3(0.0, 1.0, 0.0));
    EXPECT_FALSE(filter.still()) << "at " << t << " s";
  }
  return filter.gyroBias();
}

// While the head moves, the bias about its level axes is learned from the tilt it causes;
// the part about the vertical, which tilts nothing, is not, and neither is anything while the
// head is accelerated (|a| off 1 g) or from the large tilt error of a start in motion.
TEST(OrientationFilter, WhileMovingTheBiasAboutLevelAxesIsLearnedFromTheTilt) {
  const glm::dvec3 bias(1.0, 0.5, -4.0);
  const glm::dvec3 learned = biasAfterLookingAround(bias, 1.0, 600.0, 0.0);
  EXPECT_NEAR(learned.x, bias.x, 0.05);
  EXPECT_NEAR(learned.z, bias.z, 0.05);
  EXPECT_NEAR(learned.y, 0.0, 1e-9);

  const glm::dvec3 accelerated = biasAfterLookingAround(bias, 1.06, 60.0, 0.0);
  EXPECT_EQ(accelerated, glm::dvec3(0.0));

  // No bias, but the start's tilt 30 degrees off: nothing is learned while it settles (its
  // tail below 5 degrees would otherwise teach a third of a deg/s), and the degree or so
  // left after that teaches less than a tenth.
  const glm::dvec3 fromStart = biasAfterLookingAround(glm::dvec3(0.0), 1.0, 8.0, 30.0);
  EXPECT_LT(glm::length(fromStart), 0.1);
}

// A level phone lying still, its gyroscope off by 0.3 deg/s about the vertical and noisy: once
// the filter has seen it still its heading holds, where the bias still being learned and the
// noise would turn it by a third of a degree over the next half minute. A turn that starts
// gently from rest is followed from its first samples.
TEST(OrientationFilter, WhileStillTheHeadingHoldsAndATurnFromRestIsFollowed) {
  OrientationFilter filter;
  std::mt19937 random(7);
  std::normal_distribution<double> gyroNoise(0.0, 0.2), accelNoise(0.0, 0.002);
  const glm::dvec3 bias(0.0, 0.3, 0.0);
  double t = 0.0;
  // The head turns at `rate(t)` deg/s about the vertical until `until`.
  auto run = [&](double until, auto rate) {
    for (; t < until; t += 1.0 / 200.0) {
      const glm::dvec3 noise(gyroNoise(random), gyroNoise(random), gyroNoise(random));
      const glm::dvec3 accel(accelNoise(random), 1.0 + accelNoise(random), accelNoise(random));
      filter.update(t, glm::dvec3(0.0, rate(t), 0.0) + bias + noise, accel);
    }
  };
  auto heading = [&] { return sceneEulerDegrees(filter.orientation()).y; };
  auto still = [](double) { return 0.0; };
  run(2.0, still);
  EXPECT_TRUE(filter.holdingHeading());
  const double held = heading();
  run(32.0, still);
  EXPECT_NEAR(heading(), held, 0.01);

  // Up to 30 deg/s over half a second, 30 deg/s for 2.5 s, down again over half a second: 90
  // degrees in all. The scene's yaw grows as the head turns right, against the gyroscope's y.
  run(35.5, [](double time) {
    const double since = time - 32.0;
    return 30.0 * std::clamp(std::min(since, 3.5 - since) / 0.5, 0.0, 1.0);
  });
  run(37.0, still);
  EXPECT_NEAR(std::remainder(held - heading() - 90.0, 360.0), 0.0, 0.1);
}

// A head that rocks in pitch and roll (up to 30 deg/s) for four minutes, read by a perfect
// gyroscope and an accelerometer off by `offset` (g, head frame). Each orientation shifts the
// measured up by another few tenths of a degree; taken for tilt errors, those shifts taught
// the bias learner 0.1 to 0.3 deg/s of a bias the gyroscope does not have.
struct Estimates {
  glm::dvec3 bias, offset;
};
Estimates estimatesWhileRocking(glm::dvec3 offset) {
  OrientationFilter filter;
  glm::dquat truth(1.0, 0.0, 0.0, 0.0);
  const double dt = 1.0 / 200.0;
  for (int i = 0; i <= 240 * 200; ++i) {
    const double t = i * dt;
    const glm::dvec3 rate(30.0 * std::sin(2.0 * 3.14159265358979323846 * t / 4.0), 0.0,
                          30.0 * std::sin(2.0 * 3.14159265358979323846 * t / 5.3));
    filter.update(t, rate, glm::conjugate(truth) * glm::dvec3(0.0, 1.0, 0.0) + offset);
    const glm::dvec3 step = rate * (dt / kRadToDeg);
    if (glm::length(step) > 0.0)
      truth = glm::normalize(truth * glm::angleAxis(glm::length(step), glm::normalize(step)));
  }
  return {filter.gyroBias(), filter.accelOffset()};
}

TEST(OrientationFilter, AnAccelerometerOffsetIsLearnedAndNotTakenForAGyroBias) {
  for (const glm::dvec3 offset : {glm::dvec3(0.02, -0.015, 0.02), glm::dvec3(-0.01, 0.025, 0.0),
                                  glm::dvec3(0.025, 0.0, -0.025)}) {
    SCOPED_TRACE(::testing::Message() << "offset " << offset.x << ", " << offset.y << ", "
                                      << offset.z << " g");
    const Estimates learned = estimatesWhileRocking(offset);
    EXPECT_LT(largestAbs(learned.offset - offset), 0.005);
    EXPECT_LT(glm::length(learned.bias), 0.15);
  }
}

}  // namespace
}  // namespace sim
