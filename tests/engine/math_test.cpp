/*
 * Checks the angle, rotation and interpolation helpers, mostly with tables of inputs and expected
 * results. Angles are in degrees, and results are compared within a tolerance wherever
 * trigonometry rounds them.
 */
#include "engine/math.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Compares component by component, so a failure names the axis that is off.
void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Math, EulerTurnsAxesAsTheSceneExpects) {
  struct Case {
    Vec3 euler;
    Vec3 input;
    Vec3 expected;
  };
  // In the last row the roll takes right onto up, and the pitch of 30 degrees then leans up
  // towards forward: (0, cos 30, sin 30), about (0, 0.866, 0.5). The constant 0.5235988 is 30
  // degrees in radians.
  const Case cases[] = {
      {{0, 90, 0}, axis::kForward, axis::kRight},     // yaw right
      {{90, 0, 0}, axis::kForward, -axis::kUp},       // pitch down
      {{0, 0, 90}, axis::kRight, axis::kUp},          // roll
      {{0, -90, 0}, axis::kForward, -axis::kRight},
      // z first, then x, then y: roll the right axis up, pitch leaves it, yaw turns it.
      {{0, 90, 90}, axis::kRight, axis::kUp},
      {{90, 90, 0}, axis::kForward, -axis::kUp},
      {{30, 0, 90}, axis::kRight, Vec3(0, std::cos(0.5235988f), std::sin(0.5235988f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    expectNear(eulerToQuat(c.euler) * c.input, c.expected);
  }
}

TEST(Math, EulerRoundTripsAndReadsBackInZeroTo360) {
  struct Case {
    Vec3 in;
    Vec3 out;
  };
  // The row with -0.00001 guards the upper bound. Adding 360 to it in float rounds to exactly 360,
  // which the range excludes, so 0 is expected.
  const Case cases[] = {
      {{10, 20, 30}, {10, 20, 30}},
      {{-10, -20, -30}, {350, 340, 330}},
      {{0, 370, 0}, {0, 10, 0}},
      {{0, -0.00001f, 0}, {0, 0, 0}},
      {{45, 180, 270}, {45, 180, 270}},
      {{350, 5, 0}, {350, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "in " << c.in.x << "," << c.in.y << "," << c.in.z);
    const Vec3 e = quatToEuler(eulerToQuat(c.in));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
      EXPECT_NEAR(e[i], c.out[i], 1e-3f);
    }
  }
}

// With the pitch at 90 degrees, yaw and roll turn about the same line and only their combination
// can be recovered. The conversion has to settle on roll 0 and put the 30 degrees into yaw.
TEST(Math, StraightDownPitchPutsTheTurnIntoYaw) {
  const Vec3 e = quatToEuler(eulerToQuat({90, 30, 0}));
  EXPECT_NEAR(e.x, 90.0f, 1e-2f);
  EXPECT_NEAR(e.y, 30.0f, 1e-2f);
  EXPECT_NEAR(e.z, 0.0f, 1e-2f);
}

TEST(Math, InterpolationsClampTheirFactor) {
  EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, -1.0f), 2.0f);
  EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(lerp(2.0f, 4.0f, 7.0f), 4.0f);
  expectNear(lerp(Vec3(0), Vec3(2), 3.0f), Vec3(2));
  EXPECT_EQ(lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 2.0f), Color(1, 1, 1, 1));

  const Quat a = euler(0, 0, 0);
  const Quat b = euler(0, 90, 0);
  // Rotations are compared by the angle between them, because a quaternion and its negative stand
  // for the same rotation but differ in every nonzero component.
  EXPECT_NEAR(angleBetween(slerp(a, b, 5.0f), b), 0.0f, 1e-2f);
  EXPECT_NEAR(angleBetween(slerp(a, b, -5.0f), a), 0.0f, 1e-2f);
  EXPECT_NEAR(angleBetween(slerp(a, b, 0.5f), euler(0, 45, 0)), 0.0f, 1e-2f);
  // Along the shorter arc: 350 to 10 passes through 0, not 180.
  EXPECT_NEAR(angleBetween(slerp(euler(0, 350, 0), euler(0, 10, 0), 0.5f), a), 0.0f, 1e-2f);
  // A zero quaternion (an unset field) interpolates as if it were the identity.
  EXPECT_NEAR(angleBetween(slerp(Quat(0, 0, 0, 0), b, 1.0f), b), 0.0f, 1e-2f);
}

TEST(Math, DeltaAngleIsTheShortestSignedTurn) {
  struct Case {
    float from, to, delta;
  };
  // Results lie above -180 and up to 180 inclusive. From 0 to 190 is -170, the shorter way round,
  // and the half turn from 90 to -90 comes out as 180, not -180. Whole turns drop out: from -720
  // to 30 is 30.
  const Case cases[] = {{359, 1, 2}, {1, 359, -2}, {0, 180, 180}, {0, 190, -170},
                        {10, 10, 0}, {-720, 30, 30}, {90, -90, 180}};
  for (const Case& c : cases) EXPECT_NEAR(deltaAngle(c.from, c.to), c.delta, 1e-4f) << c.from << "->" << c.to;
}

TEST(Math, LookRotationPointsForwardWithUpKept) {
  const Quat q = lookRotation({1, 0, 0});
  expectNear(q * axis::kForward, axis::kRight);
  expectNear(q * axis::kUp, axis::kUp);
  // Looking straight down leaves no direction for up to be kept in, so only forward is checked
  // here.
  const Quat down = lookRotation({0, -1, 0});
  expectNear(down * axis::kForward, -axis::kUp);
  EXPECT_EQ(lookRotation({0, 0, 0}), identityRotation());
}

}  // namespace
}  // namespace engine
