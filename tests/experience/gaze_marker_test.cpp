// The gaze marker and the tumbler it works: RaycasterPointer puts the marker on the nearest tagged
// surface, and StartTumbler_control starts when the marker named "rayOBJ" has stayed in its
// trigger for 3 s (64 frames a second).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/world.h"
#include "experience/player.h"
#include "experience/raycaster_pointer.h"
#include "experience/start_tumbler_control.h"
#include "tests/experience/experience_test_support.h"

namespace {

using engine::Object;
using engine::Vec3;
using engine::World;
using experience_testing::SceneWorld;

::testing::AssertionResult near(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  // Compares by distance rather than by component, and on failure prints both vectors.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
         << ", " << expected.y << ", " << expected.z << ")";
}

class RaycasterPointerTest : public ::testing::Test {
 protected:
  // Three boxes stand along the ray from the pointer, which looks down +z from the origin.
  // targetYaw turns the nearer tagged one about its own centre and leaves the others square to the
  // ray.
  void open(float targetYaw) {
    scene_ = std::make_unique<SceneWorld>([this, targetYaw](World& w) {
      Object& pointer = w.createObject("Pointer");
      pointer_ = &pointer.addComponent<RaycasterPointer>();
      pointer_->tagCheck = "Target";
      marker_ = &w.createObject("rayOBJ");
      // Well away from the ray, so a marker that was not moved can be told from one that was.
      marker_->transform().setPosition(kMarkerStart);
      pointer_->rayObj = marker_->transform();
      // The closest box has the wrong tag, so the ray has to look past it; stopping at the first
      // hit would leave the marker unmoved.
      box(w, "Untagged", {0.0f, 0.0f, 1.0f}, "Untagged", 0.0f);
      box(w, "NearTarget", {0.0f, 0.0f, 2.0f}, "Target", targetYaw);
      box(w, "FarTarget", {0.0f, 0.0f, 4.0f}, "Target", 0.0f);
    });
  }
  static void box(World& w, const char* name, Vec3 position, const char* tag, float yaw) {
    Object& o = w.createObject(name);
    o.setTag(tag);
    o.transform().setPosition(position);
    o.transform().setEulerAngles({0.0f, yaw, 0.0f});
    // 0.2 across, so an unturned box has its front face 0.1 before its centre.
    o.addComponent<engine::BoxCollider>().size = Vec3(0.2f);
  }

  static constexpr Vec3 kMarkerStart{5.0f, 5.0f, 5.0f};
  std::unique_ptr<SceneWorld> scene_;
  RaycasterPointer* pointer_ = nullptr;
  Object* marker_ = nullptr;
};

TEST_F(RaycasterPointerTest, TheMarkerLandsOnTheNearerTaggedHitTurnedAlongItsNormal) {
  open(0.0f);
  scene_->runFrames(1);
  // The nearer target's centre is at z = 2, its front face at 1.9.
  EXPECT_TRUE(near(marker_->transform().position(), {0.0f, 0.0f, 1.9f}));
  EXPECT_TRUE(near(marker_->transform().forward(), {0.0f, 0.0f, -1.0f}));
}

TEST_F(RaycasterPointerTest, TheMarkerFacesOutOfATurnedSurface) {
  open(30.0f);
  scene_->runFrames(1);
  // The front normal turned with the box, about (-0.5, 0, -0.866).
  const Vec3 normal = engine::euler(0.0f, 30.0f, 0.0f) * Vec3(0.0f, 0.0f, -1.0f);
  EXPECT_TRUE(near(marker_->transform().forward(), normal));
  // Turning the box tilts the surface but keeps the hit on the ray, so x stays 0; z comes to 2 -
  // 0.1 / cos(30 degrees), about 1.885.
  EXPECT_NEAR(marker_->transform().position().x, 0.0f, 1e-5f);
  EXPECT_LT(marker_->transform().position().z, 2.0f);
}

TEST_F(RaycasterPointerTest, WithNoTaggedHitTheMarkerStaysWhereItWas) {
  open(0.0f);
  // Turns the pointer away from the z axis, where all three boxes stand.
  pointer_->transform().setRotation(engine::euler(-90.0f, 0.0f, 0.0f));
  scene_->runFrames(3);
  EXPECT_TRUE(near(marker_->transform().position(), kMarkerStart));
}

// When the marker goes in (true) or out (false), by frame.
struct MarkerMove {
  int frame;
  bool inside;
};

// One history of the marker. The moves must be in rising frame order, since the test runs forward
// from one to the next, and checkFrame must come after the last of them.
struct TumblerCase {
  const char* name;
  const char* markerName;
  std::vector<MarkerMove> moves;
  int checkFrame;
  bool started;
};

class TumblerTest : public ::testing::TestWithParam<TumblerCase> {};

// A move at the end of frame F is seen by frame F + 1's physics step, whose hold routine checks
// 192 frames (3 s) later.
constexpr int kEnter = 10;
// Comes to 203: moved at the end of frame 10, seen in frame 11, checked 3 * 64 frames later.
constexpr int kCheck = kEnter + 1 + 192;

TEST_P(TumblerTest, StartsOnlyWhenTheMarkerIsInsideAsAHoldEnds) {
  const TumblerCase& c = GetParam();
  engine::LogCapture log;
  StartTumbler_control* tumbler = nullptr;
  Object* marker = nullptr;
  SceneWorld scene([&](World& w) {
    Object& t = w.createObject("Tumbler");
    auto& trigger = t.addComponent<engine::SphereCollider>();
    trigger.isTrigger = true;
    auto& animator = t.addComponent<engine::Animator>();
    // The tumbler's requests need states and transitions to act on. The transitions name no source
    // state, so each request can take effect from whichever state is current.
    for (const char* state : {"Idle", "Enter", "Exit"}) animator.addState({state, std::nullopt});
    animator.addTransition({std::nullopt, "idle", "Idle"});
    animator.addTransition({std::nullopt, "enter", "Enter"});
    animator.addTransition({std::nullopt, "exit", "Exit"});
    tumbler = &t.addComponent<StartTumbler_control>();
    marker = &w.createObject(c.markerName);
    // Starts far outside the trigger, so the first entry is the one the case asks for.
    marker->transform().setPosition({0.0f, 0.0f, 10.0f});
    marker->addComponent<engine::SphereCollider>().radius = 0.05f;
  });
  scene.runFrames(1);
  EXPECT_TRUE(tumbler->triggerIdle);

  for (const MarkerMove& move : c.moves) {
    // Runs up to the end of the move's frame; after the first frame, a move at frame 10 needs 9
    // more.
    scene.runFrames(move.frame - static_cast<int>(scene.world().time().frameCount()));
    marker->transform().setPosition({0.0f, 0.0f, move.inside ? 0.0f : 10.0f});
  }
  // Stops one frame short of the check, so the two sides of it pin the start to a single frame.
  scene.runFrames(c.checkFrame - 1 - static_cast<int>(scene.world().time().frameCount()));
  EXPECT_FALSE(tumbler->isStart) << "not before a hold has ended";
  scene.runFrames(1);
  EXPECT_EQ(tumbler->isStart, c.started);
  // Counts the message as well as the flag, so a tumbler that started twice through overlapping
  // holds would show.
  EXPECT_EQ(log.count("NOW_START"), c.started ? 1u : 0u);
  // The routine runs after the per-frame step, which sets the collider in the next frame.
  scene.runFrames(1);
  EXPECT_EQ(tumbler->collider->enabled(), !c.started);
  // Each new request has to clear the others; at most one may be set.
  EXPECT_LE(int(tumbler->triggerIdle) + int(tumbler->triggerEnter) + int(tumbler->triggerExit), 1);
}

// A hold looks at the marker as it ends, not in between. Back at frame 138, the marker is inside
// when the first hold ends at 203, and the tumbler starts. In the fourth case it goes out at 196,
// before that check, and stays out for the second entry's check at 170 + 1 + 192 = 363.
INSTANTIATE_TEST_SUITE_P(
    HoldCases, TumblerTest,
    ::testing::Values(
        TumblerCase{"StaysInside", "rayOBJ", {{kEnter, true}}, kCheck, true},
        TumblerCase{
            "LeavesWithinTheHold", "rayOBJ", {{kEnter, true}, {kEnter + 64, false}}, kCheck, false},
        TumblerCase{"LeavesAndIsBackForTheFirstCheck",
                    "rayOBJ",
                    {{kEnter, true}, {kEnter + 64, false}, {kEnter + 128, true}},
                    kCheck,
                    true},
        TumblerCase{
            "BackButGoneAgainForEveryCheck",
            "rayOBJ",
            {{kEnter, true}, {kEnter + 64, false}, {kEnter + 160, true}, {kEnter + 186, false}},
            kEnter + 161 + 192,
            false},
        TumblerCase{"AnotherObjectIsIgnored", "Pointer", {{kEnter, true}}, kCheck, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TumblerAnimationTest, EachRequestPlaysItsAnimationAndAStartedTumblerTakesNoMoreNotice) {
  StartTumbler_control* tumbler = nullptr;
  engine::Animator* animator = nullptr;
  Object* marker = nullptr;
  SceneWorld scene([&](World& w) {
    Object& t = w.createObject("Tumbler");
    t.addComponent<engine::SphereCollider>().isTrigger = true;
    animator = &t.addComponent<engine::Animator>();
    for (const char* state : {"Idle", "Enter", "Exit"}) animator->addState({state, std::nullopt});
    animator->addTransition({std::nullopt, "idle", "Idle"});
    animator->addTransition({std::nullopt, "enter", "Enter"});
    animator->addTransition({std::nullopt, "exit", "Exit"});
    tumbler = &t.addComponent<StartTumbler_control>();
    marker = &w.createObject("rayOBJ");
    marker->transform().setPosition({0.0f, 0.0f, 10.0f});
    marker->addComponent<engine::SphereCollider>().radius = 0.05f;
  });
  // The first frame sets the idle request, and by the second the animator has followed it.
  scene.runFrames(2);
  EXPECT_TRUE(animator->isInState("Idle"));
  marker->transform().setPosition(Vec3(0.0f));
  scene.runFrames(1);
  EXPECT_TRUE(animator->isInState("Enter"));
  marker->transform().setPosition({0.0f, 0.0f, 10.0f});
  scene.runFrames(1);
  EXPECT_TRUE(animator->isInState("Exit"));
  EXPECT_TRUE(tumbler->triggerExit);

  marker->transform().setPosition(Vec3(0.0f));
  // One frame to see the marker enter and 192 for its hold. The hold from the earlier entry ends
  // two frames sooner, with the marker back inside, so the collider is already off when the marker
  // leaves below.
  scene.runFrames(1 + 192);
  ASSERT_TRUE(tumbler->isStart);
  marker->transform().setPosition({0.0f, 0.0f, 10.0f});
  scene.runFrames(2);
  // With a working trigger this second exit would set triggerExit, as the first one did above.
  EXPECT_TRUE(tumbler->triggerEnter) << "the disabled trigger reports no exit";
  EXPECT_TRUE(animator->isInState("Enter"));
}

TEST(PlayerTest, StarterToSetsTheFlag) {
  Player player;
  EXPECT_FALSE(player.isStart);
  player.StarterTo(true);
  EXPECT_TRUE(player.isStart);
  // Calls it with false as well, to show that the flag follows the argument and does not stay set.
  player.StarterTo(false);
  EXPECT_FALSE(player.isStart);
}

}  // namespace
