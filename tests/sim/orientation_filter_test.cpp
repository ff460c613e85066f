#include "sim/orientation_filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sim/head_axes.h"

namespace sim {
namespace {

constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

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

}  // namespace
}  // namespace sim
