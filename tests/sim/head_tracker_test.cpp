#include "sim/head_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "sim/imu_synthesis.h"
#include "tests/sim/sim_test_support.h"

namespace sim {
namespace {

using testing::rigRotationFromHeadMatrix;
using testing::signedDegrees;
using testing::toQuat;

double degreesBetween(const glm::dquat& a, const glm::dquat& b) {
  const double d = std::min(1.0, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
  // The sine form keeps its precision for tiny angles, where acos of a dot near 1 does not.
  const glm::dquat diff = glm::conjugate(glm::normalize(a)) * glm::normalize(b);
  const double s = glm::length(glm::dvec3(diff.x, diff.y, diff.z));
  return 2.0 * std::atan2(s, d) * 180.0 / 3.14159265358979323846;
}

struct Pose {
  const char* name;
  double yaw, pitch, roll;
};

TEST(HeadTracker, TheRigsMirroredMatrixIsTheTrueHeadOrientation) {
  const Pose poses[] = {
      {"yaw right", 40, 0, 0},       {"yaw left", -75, 0, 0},    {"turned round", 200, 0, 0},
      {"pitch down", 0, 30, 0},      {"pitch up", 0, -35, 0},    {"roll", 0, 0, 25},
      {"roll other way", 0, 0, -40}, {"combined", 120, -20, 15}, {"combined 2", -60, 45, -30},
  };
  for (const Pose& pose : poses) {
    // Level and facing forward until 0.5 s, then a smooth move to the pose, held from 2.5 s.
    auto trajectory =
        HeadTrajectory::fromKeyframes({{0.5, 0, 0, 0}, {2.5, pose.yaw, pose.pitch, pose.roll}});
    ASSERT_TRUE(trajectory);
    HeadTracker tracker(std::make_unique<SynthesizedImuStream>(*trajectory, exactImuSettings()));
    tracker.activate();
    for (double t : {1.5, 3.0}) {
      tracker.advanceTo(t);
      const auto m = tracker.headMatrix();
      const engine::Quat rig = rigRotationFromHeadMatrix(m);
      const glm::dquat truth = trajectory->rotationAt(t);
      // The library itself is exact; the rig's float square roots cost about 0.01 degrees.
      EXPECT_LT(degreesBetween(mirrorZ(tracker.libraryOrientation()), truth), 1e-6)
          << pose.name << " at " << t << " s";
      EXPECT_LT(degreesBetween(glm::dquat(rig), truth), 0.05) << pose.name << " at " << t << " s";
      EXPECT_NEAR(glm::length(rig), 1.0f, 1e-4f) << pose.name;
      // No translation, and a proper 4x4.
      EXPECT_EQ(m[3], 0.0f);
      EXPECT_EQ(m[15], 1.0f);
    }
    const engine::Vec3 euler = engine::quatToEuler(rigRotationFromHeadMatrix(tracker.headMatrix()));
    EXPECT_NEAR(signedDegrees(euler.x), pose.pitch, 0.05) << pose.name;
    EXPECT_NEAR(signedDegrees(euler.y), signedDegrees(static_cast<float>(pose.yaw)), 0.05)
        << pose.name;
    EXPECT_NEAR(signedDegrees(euler.z), pose.roll, 0.05) << pose.name;
  }
}

TEST(HeadTracker, AStillPhoneTeachesItsGyroBiasOnEveryAxis) {
  // About the vertical only biases within the still bound are learned; a larger one is left to
  // drift the yaw, since a steady turn would look the same.
  struct Case {
    engine::Vec3 bias;
    bool learned;
  };
  for (const Case& c : {Case{{0.0f, 0.3f, 0.0f}, true}, Case{{0.0f, -0.8f, 0.0f}, true},
                        Case{{0.0f, 1.5f, 0.0f}, true}, Case{{0.6f, -0.4f, 4.0f}, true},
                        Case{{0.0f, 4.0f, 0.0f}, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << "bias " << c.bias.x << ", " << c.bias.y << ", " << c.bias.z);
    ImuSynthesisSettings settings;  // noisy
    settings.gyroBias = c.bias;
    HeadTracker tracker(std::make_unique<SynthesizedImuStream>(HeadTrajectory::still(), settings));
    tracker.activate();
    tracker.advanceTo(30.0);
    const float yaw30 = signedDegrees(engine::quatToEuler(tracker.sceneOrientation()).y);
    tracker.advanceTo(60.0);
    const engine::Vec3 euler = engine::quatToEuler(tracker.sceneOrientation());
    const float rate = engine::deltaAngle(yaw30, signedDegrees(euler.y)) / 30.0f;
    EXPECT_TRUE(tracker.still());
    if (c.learned) {
      EXPECT_NEAR(tracker.gyroBias().x, c.bias.x, 0.02);
      EXPECT_NEAR(tracker.gyroBias().y, c.bias.y, 0.02);
      EXPECT_NEAR(tracker.gyroBias().z, c.bias.z, 0.02);
      EXPECT_LT(std::abs(rate), 0.02f);
    } else {
      EXPECT_NEAR(tracker.gyroBias().y, 0.0, 0.02);
      // A right-handed positive rate about up turns the head left: the yaw falls.
      EXPECT_NEAR(rate, -c.bias.y, 0.05f);
    }
    EXPECT_LT(std::abs(signedDegrees(euler.x)), 0.5f);
    EXPECT_LT(std::abs(signedDegrees(euler.z)), 0.5f);
  }
}

TEST(HeadTracker, TheAccelerometerHoldsTheTiltAgainstAHorizontalBias) {
  for (engine::Vec3 bias : {engine::Vec3(0.3f, 0.0f, 0.0f), engine::Vec3(0.0f, 0.0f, 0.3f)}) {
    ImuSynthesisSettings settings;
    settings.gyroBias = bias;
    HeadTracker tracker(std::make_unique<SynthesizedImuStream>(HeadTrajectory::still(), settings));
    tracker.activate();
    tracker.advanceTo(120.0);
    // Integrated alone that bias would tilt the head by 36 degrees.
    const engine::Vec3 euler = engine::quatToEuler(tracker.sceneOrientation());
    EXPECT_LT(std::abs(signedDegrees(euler.x)), 1.0f);
    EXPECT_LT(std::abs(signedDegrees(euler.z)), 1.0f);
  }
}

TEST(HeadTracker, StartsAtActivationFromTheTiltWithItsYawAtZero) {
  HeadTracker tracker(std::make_unique<SynthesizedImuStream>(HeadTrajectory::still(50, 20, -10),
                                                             exactImuSettings()));
  // Not yet activated: samples pass by and the matrix stays the identity.
  tracker.advanceTo(1.0);
  EXPECT_EQ(tracker.samplesTaken(), 0u);
  EXPECT_EQ(tracker.headMatrix()[0], 1.0f);
  EXPECT_EQ(tracker.headMatrix()[1], 0.0f);

  tracker.activate();
  tracker.advanceTo(1.5);
  EXPECT_EQ(tracker.samplesTaken(), 100u);  // 1.005 .. 1.5 at 200 Hz
  tracker.advanceTo(1.2);                   // time never runs back
  EXPECT_EQ(tracker.samplesTaken(), 100u);
  const engine::Quat head = rigRotationFromHeadMatrix(tracker.headMatrix());
  EXPECT_LT(engine::angleBetween(head, engine::euler(20, 0, -10)), 0.01f);
}

}  // namespace
}  // namespace sim
