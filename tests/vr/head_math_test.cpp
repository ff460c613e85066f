// The rig's formulas on their own: the quaternion of a head matrix, the mirroring of the
// library's frame, the yaw wrap and the accelerometer tilt of the fallback mode.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <span>

#include "engine/math.h"
#include "tests/support/vr_test_support.h"
#include "vr/vr_camera.h"

namespace {

using engine::Mat4;
using engine::Quat;

TEST(QuaternionFromMatrix, IdentityGivesTheIdentityQuaternion) {
  const Quat q = VRCamera::QuaternionFromMatrix(Mat4(1.0f));
  // The comparisons are exact. As q and -q are the same rotation, they also settle the sign: w is
  // +1 for the identity.
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);
}

TEST(QuaternionFromMatrix, TranslationColumnIsIgnored) {
  const Quat rotation = engine::euler(20.0f, 130.0f, -15.0f);
  Mat4 m = glm::mat4_cast(rotation);
  const Quat without = VRCamera::QuaternionFromMatrix(m);
  // glm matrices are column-major, so m[3] is the fourth column, the translation.
  m[3] = engine::Vec4(4.0f, -7.5f, 12.0f, 1.0f);
  const Quat with = VRCamera::QuaternionFromMatrix(m);
  // Exact equality, since the translation must not enter the calculation at all; a tolerance would
  // hide a small leak.
  EXPECT_EQ(with, without);
  EXPECT_LT(engine::angleBetween(with, rotation), 0.01f);
}

struct RotationCase {
  float pitch, yaw, roll;
};
void PrintTo(const RotationCase& c, std::ostream* os) {
  *os << "Euler(" << c.pitch << ", " << c.yaw << ", " << c.roll << ")";
}
class QuaternionFromMatrixRoundTrip : public ::testing::TestWithParam<RotationCase> {};

TEST_P(QuaternionFromMatrixRoundTrip, GivesBackTheRotationOfTheMatrix) {
  const RotationCase c = GetParam();
  const Quat rotation = engine::euler(c.pitch, c.yaw, c.roll);
  const Quat q = VRCamera::QuaternionFromMatrix(glm::mat4_cast(rotation));
  // Length is checked apart from the angle, because a quaternion that is not of unit length is no
  // pure rotation.
  EXPECT_NEAR(glm::length(q), 1.0f, 1e-3f);
  EXPECT_LT(engine::angleBetween(q, rotation), 0.05f);
}

// The half turn is the hard case: the trace of a rotation matrix is 1 + 2 cos(angle), here -1, so
// w = sqrt(1 + trace) / 2 is 0 and a formula dividing by w would break down. The pitch of 89 comes
// close to the pole at 90, where yaw and roll merge.
INSTANTIATE_TEST_SUITE_P(Rotations, QuaternionFromMatrixRoundTrip,
                         ::testing::Values(RotationCase{0, 90, 0}, RotationCase{0, 180, 0},
                                           RotationCase{0, -135, 0}, RotationCase{45, 0, 0},
                                           RotationCase{-30, 200, 10}, RotationCase{10, 350, -80},
                                           RotationCase{89, 45, 0}));

TEST(HeadMatrixToScene, MirroredLibraryMatrixGivesTheSceneRotation) {
  // All three angles are nonzero and differ in size, so a wrong sign or a swapped axis in the
  // mirroring cannot cancel out.
  const Quat truth = engine::euler(25.0f, 300.0f, -12.0f);
  const auto m = vr_testing::libraryMatrixFor(truth);
  // The span only refers to m's sixteen floats, so m has to outlive the call.
  const Mat4 scene = VRCamera::HeadMatrixToScene(std::span<const float, 16>(m.data(), 16));
  EXPECT_LT(engine::angleBetween(VRCamera::QuaternionFromMatrix(scene), truth), 0.05f);
  // The translation row and column pass unchanged.
  EXPECT_EQ(scene[3][3], 1.0f);
}

struct WrapCase {
  float degrees;
  float expected;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.degrees << " -> " << c.expected; }
class RigYawWrap : public ::testing::TestWithParam<WrapCase> {};

// A value is wrapped only when it is past an end: 540 - 360 = 180 stops there, and -540 + 360 =
// -180 likewise. A half-open range would flip one of the ends to the other sign and so reverse a
// half-turn step.
TEST_P(RigYawWrap, WrapsByWholeTurnsKeepingBothEnds) {
  EXPECT_FLOAT_EQ(wrapRigAngle(GetParam().degrees), GetParam().expected);
}

// 1 - 359 is the sensor yaw passing 359 -> 1: a step of +2, not -358. Exactly +-180 stay.
INSTANTIATE_TEST_SUITE_P(Steps, RigYawWrap,
                         ::testing::Values(WrapCase{1.0f - 359.0f, 2.0f},
                                           WrapCase{359.0f - 1.0f, -2.0f}, WrapCase{180.0f, 180.0f},
                                           WrapCase{-180.0f, -180.0f}, WrapCase{540.0f, 180.0f},
                                           WrapCase{-540.0f, -180.0f}, WrapCase{181.0f, -179.0f},
                                           WrapCase{0.0f, 0.0f}));

TEST(RigYawWrap, HugeAndNonFiniteValuesEndWithoutLooping) {
  // 3.0e9 degrees is over eight million turns, and floats of that size are 256 apart, so only the
  // range is checked and not the angle.
  EXPECT_LE(std::abs(wrapRigAngle(3.0e9f)), 180.0f);
  // Infinity minus 360 is still infinity, so a loop of subtractions would never end. Non-finite
  // input comes back non-finite, and callers have to expect that.
  EXPECT_TRUE(std::isinf(wrapRigAngle(INFINITY)));
  EXPECT_TRUE(std::isnan(wrapRigAngle(NAN)));
}

struct TiltCase {
  const char* name;
  engine::Vec3 acceleration;
  float pitchDegrees;
  float rollDegrees;
};
void PrintTo(const TiltCase& c, std::ostream* os) { *os << c.name; }
class FallbackTiltCases : public ::testing::TestWithParam<TiltCase> {};

TEST_P(FallbackTiltCases, FollowsTheFormulaWithSgnZeroPositive) {
  const TiltCase c = GetParam();
  const FallbackTilt tilt = fallbackTilt(c.acceleration);
  // fallbackTilt returns radians. The rig uses the pitch negated as Euler x and the roll unchanged
  // as Euler z.
  EXPECT_NEAR(tilt.pitch * engine::kRadToDeg, c.pitchDegrees, 1e-3f) << c.name;
  EXPECT_NEAR(tilt.roll * engine::kRadToDeg, c.rollDegrees, 1e-3f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Accelerations, FallbackTiltCases,
    ::testing::Values(TiltCase{"level", {0.0f, -1.0f, 0.0f}, 0.0f, 0.0f},
                      // Pitched down by 30 degrees: the fallback's Euler x is minus this pitch.
                      TiltCase{"pitched", {0.0f, -0.8660254f, -0.5f}, -30.0f, 0.0f},
                      // a.y = 0: atan(-a.z / (0.1 |a.x|)).
                      TiltCase{"a.y zero",
                               {0.5f, 0.0f, -0.5f},
                               std::atan(0.5f / 0.05f) * engine::kRadToDeg,
                               -45.0f},
                      // Lying flat: +-90 by the sign of a.z, as sgn(0) is +1.
                      TiltCase{"flat, screen up", {0.0f, 0.0f, -1.0f}, 90.0f, 0.0f},
                      TiltCase{"flat, screen down", {0.0f, 0.0f, 1.0f}, -90.0f, 0.0f}));

TEST(FallbackTilt, ZeroVectorGivesNoTilt) {
  const FallbackTilt tilt = fallbackTilt(engine::Vec3(0.0f));
  // A zero reading is not turned into a pitch of 0 but into one that is not finite. Whoever calls
  // this has to test for that before using the tilt.
  EXPECT_FALSE(std::isfinite(tilt.pitch));
}

}  // namespace
