// Physics: ray tests against one collider and against all, trigger enter / exit, rigid bodies
// and the character controller, all on a stepped clock of 0.02 s per frame.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/character_controller.h"
#include "engine/collider.h"
#include "engine/layers.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/rigid_body.h"
#include "engine/world.h"
#include "tests/engine/probe.h"

namespace engine {
namespace {

using test::Journal;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fixed step makes every run give the same numbers; 50 frames are one second.
constexpr double kFrame = 0.02;
// Used to feed values that the physics calls have to refuse.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The world runs on a clock that advances by kFrame per frame and not by the time that really
// passes, so expected speeds and distances can be computed exactly.
std::unique_ptr<World> steppedWorld() {
  return std::make_unique<World>(std::make_unique<SteppedClock>(kFrame));
}

void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The size is given in full edge lengths, so a unit box at z = 5 has its near face at 4.5. The
// returned collider belongs to the object in the world and must not be used after that object is
// destroyed.
BoxCollider& addBox(World& world, const std::string& name, Vec3 position, Vec3 size = Vec3(1.0f)) {
  Object& o = world.createObject(name);
  o.transform().setPosition(position);
  BoxCollider& box = o.addComponent<BoxCollider>();
  box.size = size;
  return box;
}

// Like addBox, but the last argument is a radius: half the width, not the whole.
SphereCollider& addSphere(World& world, const std::string& name, Vec3 position, float radius) {
  Object& o = world.createObject(name);
  o.transform().setPosition(position);
  SphereCollider& sphere = o.addComponent<SphereCollider>();
  sphere.radius = radius;
  return sphere;
}

// Reduces hits to tags in the order given, so that selection and order are checked by one
// comparison. It reaches through the object of each hit, which therefore has to be alive still.
std::vector<std::string> tagsOf(const std::vector<RaycastHit>& hits) {
  std::vector<std::string> tags;
  for (const RaycastHit& hit : hits) tags.push_back(hit.object->tag());
  return tags;
}

// Writes "label.enter other @frame" and "label.exit other @frame" into a journal.
class TriggerLog : public ComponentBase<TriggerLog> {
 public:
  TriggerLog(Journal& j, std::string l) : journal(&j), label(std::move(l)) {}
  // Borrowed, so the journal has to be declared before the world that holds this component and
  // outlive it.
  Journal* journal;
  std::string label;
  // Runs inside the next enter notification, once.
  std::function<void()> onNextEnter;

 protected:
  void onTriggerEnter(Collider& other) override {
    // Written before the action runs, so the entry is there even when the action disables a
    // collider.
    note("enter", other);
    // The exchange empties the field before the action is called, so the action cannot run a
    // second time even if it causes another enter. An empty field simply skips the call.
    if (auto action = std::exchange(onNextEnter, nullptr)) action();
  }
  void onTriggerExit(Collider& other) override { note("exit", other); }

 private:
  void note(const char* what, Collider& other) {
    // The frame number is part of the entry, so a call that comes a frame early or late fails the
    // test. The first runFrame counts as frame 1.
    journal->push_back(label + "." + what + " " + other.object().name() + " @" +
                       std::to_string(world().time().frameCount()));
  }
};

// A query on the world returns the wall, whose near face is at 1.9, while a query on the lever
// looks at the lever alone and reports its face at 5 - 0.5 = 4.5.
TEST(PhysicsRaycast, SingleColliderTestIsNotBlockedByAColliderInBetween) {
  auto world = steppedWorld();
  BoxCollider& lever = addBox(*world, "lever", {0, 0, 5});
  addBox(*world, "wall", {0, 0, 2}, {4, 4, 0.2f});
  const Ray gaze{{0, 0, 0}, axis::kForward};

  auto nearest = world->physics().raycast(gaze);
  ASSERT_TRUE(nearest);
  EXPECT_EQ(nearest->object->name(), "wall");

  auto hit = lever.raycast(gaze, 100.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider.get(), &lever);
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);
  expectNear(hit->point, {0, 0, 4.5f});
  expectNear(hit->normal, {0, 0, -1});

  // Three ways to miss: a limit just short of the face at 4.5, a ray pointing away, and a ray 2 to
  // the side of a box that reaches only 0.5.
  EXPECT_FALSE(lever.raycast(gaze, 4.4f));
  EXPECT_FALSE(lever.raycast({{0, 0, 0}, -axis::kForward}, 100.0f));
  EXPECT_FALSE(lever.raycast({{2, 0, 0}, axis::kForward}, 100.0f));
}

// One target, one ray and the hit expected from it. The centre is in the object's local space,
// while the point and normal are in world space.
struct HitCase {
  const char* name;
  bool sphere;
  Vec3 position;
  Vec3 eulerDegrees;
  Vec3 scale;
  Vec3 center;
  Vec3 size;  // boxes: edge lengths; spheres: x is the radius
  Ray ray;
  Vec3 point;
  Vec3 normal;
  // Measured in world units along the ray, even when the direction given is not of unit length.
  float distance;
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class PhysicsRaycastHitTest : public ::testing::TestWithParam<HitCase> {};

// Sends the same ray through the world query and through the collider's own query; both have to
// give the same distance. The target is the only collider, so exactly one hit is expected.
TEST_P(PhysicsRaycastHitTest, ReportsPointNormalDistanceAndObject) {
  const HitCase& c = GetParam();
  auto world = steppedWorld();
  Object& target = world->createObject("target");
  target.setTag("Target");
  target.transform().setPosition(c.position);
  target.transform().setEulerAngles(c.eulerDegrees);
  target.transform().setLocalScale(c.scale);
  Collider* collider = nullptr;
  if (c.sphere) {
    auto& s = target.addComponent<SphereCollider>();
    s.center = c.center;
    s.radius = c.size.x;
    collider = &s;
  } else {
    auto& b = target.addComponent<BoxCollider>();
    b.center = c.center;
    b.size = c.size;
    collider = &b;
  }

  const std::vector<RaycastHit> hits = world->physics().raycastAll(c.ray);
  // The ray also leaves through the far side, but a collider contributes one hit, at the point of
  // entry.
  ASSERT_EQ(hits.size(), 1u);
  const RaycastHit& hit = hits[0];
  expectNear(hit.point, c.point);
  expectNear(hit.normal, c.normal);
  EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
  EXPECT_EQ(hit.collider.get(), collider);
  EXPECT_EQ(hit.object->tag(), "Target");

  auto single = collider->raycast(c.ray);
  ASSERT_TRUE(single);
  EXPECT_NEAR(single->distance, c.distance, 1e-4f);
}

// Some of the numbers: scaled unevenly, the box reaches 2 to the side and its face is at 5 - 1 =
// 4. From below, the ray climbs 4 and advances 4 to reach y = -1, so the distance is 4 times the
// root of 2, 5.656854. Off centre by 0.6, the sphere is entered 0.8 before its middle, at 9.2.
// With radius 0.5 times 3, the scaled sphere is entered at 10 - 1.5 = 8.5.
INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsRaycastHitTest,
    ::testing::Values(
        HitCase{"BoxFace", false, {0, 0, 5}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1},
                {{0, 0, 0}, {0, 0, 1}}, {0, 0, 4.5f}, {0, 0, -1}, 4.5f},
        // Turned 30 degrees about y, the face towards the ray leans: its normal is
        // (-sin 30, 0, -cos 30) and the face lies 1 / cos 30 in front of the centre on the ray.
        HitCase{"BoxTurnedAboutY", false, {0, 0, 0}, {0, 30, 0}, {1, 1, 1}, {0, 0, 0}, {2, 2, 2},
                {{0, 0, -10}, {0, 0, 1}}, {0, 0, -1.154701f}, {-0.5f, 0, -0.866025f}, 8.845299f},
        // Unscaled, a box one unit wide would miss a ray 1.5 to the side.
        HitCase{"BoxScaledUnevenly", false, {0, 0, 5}, {0, 0, 0}, {4, 1, 2}, {0, 0, 0}, {1, 1, 1},
                {{1.5f, 0, 0}, {0, 0, 1}}, {1.5f, 0, 4}, {0, 0, -1}, 4.0f},
        // The local centre (0, 0, 3) turns with the object onto +x; the direction is not unit.
        HitCase{"BoxCentreTurnedWithTheObject", false, {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 3},
                {1, 1, 1}, {{0, 0, 0}, {5, 0, 0}}, {2.5f, 0, 0}, {-1, 0, 0}, 2.5f},
        HitCase{"BoxFromBelowAtAnAngle", false, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0},
                {2, 2, 2},
                {{0, -5, -4.5f}, {0, 1, 1}}, {0, -1, -0.5f}, {0, -1, 0}, 5.656854f},
        HitCase{"SphereFront", true, {0, 0, 10}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0},
                {{0, 0, 0}, {0, 0, 1}}, {0, 0, 9}, {0, 0, -1}, 9.0f},
        HitCase{"SphereOffCentre", true, {0, 0, 10}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 0},
                {{0, 0.6f, 0}, {0, 0, 1}}, {0, 0.6f, 9.2f}, {0, 0.6f, -0.8f}, 9.2f},
        // Radius 0.5 times the largest magnitude among the scale's axes, 3.
        HitCase{"SphereScaledByItsLargestAxis", true, {0, 0, 10}, {0, 0, 0}, {1, -3, 2}, {0, 0, 0},
                {0.5f, 0, 0}, {{0, 0, 0}, {0, 0, 1}}, {0, 0, 8.5f}, {0, 0, -1}, 8.5f},
        HitCase{"SphereCentreTurnedWithTheObject", true, {0, 0, 10}, {0, 90, 0}, {1, 1, 1},
                {0, 0, 2}, {0.5f, 0, 0}, {{2, 0, 0}, {0, 0, 1}}, {2, 0, 9.5f}, {0, 0, -1}, 9.5f}),
    [](const ::testing::TestParamInfo<HitCase>& info) { return std::string(info.param.name); });

// The colliders are created out of order, with the farthest first, so the result is right only if
// the hits are sorted by distance. The box to the side is missed.
TEST(PhysicsRaycast, RaycastAllReturnsEveryHitNearestFirstInAReusableBuffer) {
  auto world = steppedWorld();
  addSphere(*world, "far", {0, 0, 15}, 0.5f).object().setTag("C");
  addBox(*world, "near", {0, 0, 5}).object().setTag("A");
  addBox(*world, "middle", {0, 0, 10}).object().setTag("B");
  addBox(*world, "aside", {3, 0, 10}).object().setTag("Aside");
  addBox(*world, "twin", {0, 0, 10}).object().setTag("B2");
  const Ray ray{{0, 0, 0}, axis::kForward};

  std::vector<RaycastHit> hits;
  EXPECT_EQ(world->physics().raycastAll(ray, hits), 4u);
  // Equal distances keep registration order: "middle" before "twin".
  EXPECT_THAT(tagsOf(hits), ElementsAre("A", "B", "B2", "C"));
  EXPECT_FLOAT_EQ(hits[0].distance, 4.5f);
  // The sphere's centre at 15 less its radius of 0.5.
  EXPECT_FLOAT_EQ(hits[3].distance, 14.5f);

  // The same storage and capacity after three more calls show that the buffer is emptied and
  // refilled without a new allocation, and the count of 4 shows that old hits do not pile up.
  const RaycastHit* storage = hits.data();
  const std::size_t capacity = hits.capacity();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(world->physics().raycastAll(ray, hits), 4u);
  EXPECT_EQ(hits.data(), storage);
  EXPECT_EQ(hits.capacity(), capacity);
}

TEST(PhysicsRaycast, MaximumDistanceAndLayersSelectTheHits) {
  auto world = steppedWorld();
  addBox(*world, "five", {0, 0, 5}).object().setTag("5");
  addBox(*world, "ignored", {0, 0, 10}).object().setLayer(kIgnoreRaycastLayer);
  addBox(*world, "fifteen", {0, 0, 15}).object().setLayer(8);
  world->find("ignored")->setTag("10");
  world->find("fifteen")->setTag("15");
  struct Case {
    float maxDistance;
    LayerMask layers;
    std::vector<std::string> tags;
  };
  // The limit applies to the near face and includes it: 4.5 reaches the first box and 4.4 does
  // not, while 12 reaches the second at 9.5 but not the third at 14.5. The default mask leaves out
  // the layer meant to be ignored by rays; kEverything brings it back.
  const Case cases[] = {
      {kInfiniteDistance, kDefaultRaycastLayers, {"5", "15"}},
      {kInfiniteDistance, kEverything, {"5", "10", "15"}},
      {kInfiniteDistance, layerBit(8), {"15"}},
      {12.0f, kEverything, {"5", "10"}},
      {4.5f, kEverything, {"5"}},
      {4.4f, kEverything, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "maxDistance " << c.maxDistance << " layers " << c.layers);
    EXPECT_EQ(tagsOf(world->physics().raycastAll({{0, 0, 0}, axis::kForward}, c.maxDistance,
                                                 c.layers)),
              c.tags);
  }
}

// Takes four boxes out in four ways: by disabling the collider, by deactivating its object, by
// deactivating a parent, and by destroying the object. Queries on the world and on a single
// collider must agree that nothing is hit.
TEST(PhysicsRaycast, DisabledInactiveAndDestroyedCollidersAreNotHit) {
  auto world = steppedWorld();
  BoxCollider& disabled = addBox(*world, "disabled", {0, 0, 5});
  disabled.object().setTag("A");
  BoxCollider& inactive = addBox(*world, "inactive", {0, 0, 10});
  inactive.object().setTag("B");
  Object& parent = world->createObject("parent");
  Object& child = parent.addChild("child");
  child.setTag("C");
  child.transform().setPosition({0, 0, 15});
  BoxCollider& underInactiveParent = child.addComponent<BoxCollider>();
  addBox(*world, "doomed", {0, 0, 20}).object().setTag("D");
  const Ray ray{{0, 0, 0}, axis::kForward};

  disabled.setEnabled(false);
  inactive.object().setActive(false);
  parent.setActive(false);
  world->destroy(*world->find("doomed"));
  // Lets the destruction take effect before the queries.
  world->runFrame();

  EXPECT_THAT(world->physics().raycastAll(ray), IsEmpty());
  EXPECT_FALSE(world->physics().raycast(ray));
  EXPECT_FALSE(disabled.raycast(ray));
  EXPECT_FALSE(inactive.raycast(ray));
  EXPECT_FALSE(underInactiveParent.raycast(ray));

  disabled.setEnabled(true);
  inactive.object().setActive(true);
  parent.setActive(true);
  // The first three return once they are switched on again, nearest first; the destroyed one does
  // not.
  EXPECT_THAT(tagsOf(world->physics().raycastAll(ray)), ElementsAre("A", "B", "C"));
}

// The first ray starts in a box that spans -1 to 1, the second 0.5 in front of the centre of a
// sphere of radius 1. Neither reports the surface through which it leaves, so the nearest hit is
// the next collider along the ray.
TEST(PhysicsRaycast, ARayStartingInsideAColliderDoesNotHitIt) {
  auto world = steppedWorld();
  BoxCollider& box = addBox(*world, "box", {0, 0, 0}, {2, 2, 2});
  SphereCollider& sphere = addSphere(*world, "sphere", {0, 0, 30}, 1.0f);
  addBox(*world, "beyond", {0, 0, 50});
  struct Case {
    Ray ray;
    const Collider* inside;
    const char* nearest;
  };
  // From inside the box the sphere ahead is hit; from inside the sphere, what lies beyond it.
  for (const Case& c : {Case{{{0, 0.5f, -0.5f}, axis::kForward}, &box, "sphere"},
                        Case{{{0, 0, 29.5f}, axis::kForward}, &sphere, "beyond"}}) {
    SCOPED_TRACE(c.nearest);
    EXPECT_FALSE(c.inside->raycast(c.ray));
    auto nearest = world->physics().raycast(c.ray);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->object->name(), c.nearest);
  }
}

// A refused ray differs from a miss in that it logs an error. The zero and non-finite rays and the
// unusable limits are refused, while an infinite maximum distance is valid and means no limit.
TEST(PhysicsRaycast, RefusedRaysLogOneErrorAndHitNothing) {
  auto world = steppedWorld();
  BoxCollider& box = addBox(*world, "box", {0, 0, 5});
  struct Case {
    const char* what;
    Ray ray;
    float maxDistance;
  };
  const float inf = kInfiniteDistance;
  const Case cases[] = {
      {"zero direction", {{0, 0, 0}, {0, 0, 0}}, inf},
      {"NaN direction", {{0, 0, 0}, {0, kNaN, 1}}, inf},
      {"infinite origin", {{0, 0, -inf}, {0, 0, 1}}, inf},
      {"negative maximum distance", {{0, 0, 0}, {0, 0, 1}}, -1.0f},
      {"NaN maximum distance", {{0, 0, 0}, {0, 0, 1}}, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with three entries to show that a refused call still empties the buffer and leaves no
    // stale hits behind.
    std::vector<RaycastHit> hits(3);
    LogCapture log;
    EXPECT_EQ(world->physics().raycastAll(c.ray, hits, c.maxDistance), 0u);
    EXPECT_THAT(hits, IsEmpty());
    EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
    EXPECT_FALSE(world->physics().raycast(c.ray, c.maxDistance));
    EXPECT_FALSE(box.raycast(c.ray, c.maxDistance));
    // One error from each of the three queries: all hits, nearest hit and the single collider.
    EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
  }
}

// Trigger colliders count as hits unless the caller passes TriggerHits::Ignore, in which case the
// ray goes on to the solid box behind.
TEST(PhysicsRaycast, TriggersAreHitUnlessLeftOut) {
  auto world = steppedWorld();
  SphereCollider& trigger = addSphere(*world, "trigger", {0, 0, 5}, 1.0f);
  trigger.isTrigger = true;
  trigger.object().setTag("T");
  addBox(*world, "solid", {0, 0, 10}).object().setTag("S");
  const Ray ray{{0, 0, 0}, axis::kForward};
  EXPECT_THAT(tagsOf(world->physics().raycastAll(ray)), ElementsAre("T", "S"));
  EXPECT_THAT(tagsOf(world->physics().raycastAll(ray, kInfiniteDistance, kDefaultRaycastLayers,
                                                 TriggerHits::Ignore)),
              ElementsAre("S"));
  EXPECT_EQ(world->physics().raycast(ray, kInfiniteDistance, kDefaultRaycastLayers,
                                     TriggerHits::Ignore)->object->name(),
            "solid");
  EXPECT_TRUE(trigger.raycast(ray));
}

// The tumbler of the cabin scene: a sphere trigger of radius 1 at the origin, and the marker
// "rayOBJ", a small box that starts outside it.
class PhysicsTrigger : public ::testing::Test {
 protected:
  // The tumbler is created before the marker, and this registration order decides whose side of a
  // pair is notified first. Both objects carry a log, so both sides of a pair are seen.
  PhysicsTrigger()
      : world(steppedWorld()),
        tumbler(addSphere(*world, "tumbler", {0, 0, 0}, 1.0f)),
        marker(addBox(*world, "rayOBJ", {-3, 0, 0}, Vec3(0.2f))) {
    tumbler.isTrigger = true;
    tumbler.object().addComponent<TriggerLog>(journal, "tumbler");
    marker.object().addComponent<TriggerLog>(journal, "marker");
  }

  // Sets the position at once, without passing through the points between. Nothing is notified
  // until the next runFrame compares the shapes.
  void moveMarker(Vec3 position) { marker.transform().setPosition(position); }

  // The declaration order matters here: the journal outlives the logs in the world, and the world
  // exists before the two references that are initialised from it.
  Journal journal;
  std::unique_ptr<World> world;
  SphereCollider& tumbler;
  BoxCollider& marker;
};

TEST_F(PhysicsTrigger, MarkerMovingInAndOutGetsEnterAndExitExactlyOnceEach) {
  // Half a unit per frame along x: the box (half size 0.1) first touches the sphere at x = -1
  // (frame 4) and last at x = 1 (frame 8).
  for (int frame = 1; frame <= 12; ++frame) {
    moveMarker({-3.0f + 0.5f * static_cast<float>(frame), 0, 0});
    world->runFrame();
  }
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @4", "marker.enter tumbler @4",
                                   "tumbler.exit rayOBJ @9", "marker.exit tumbler @9"));
  // Frame numbers go on from 12. The marker is inside for frames 13 to 15 and enters once, in 13;
  // staying there adds no calls. It is moved out before frame 16, which reports the exit.
  journal.clear();
  moveMarker({0, 0.5f, 0});
  world->runFrames(3);
  moveMarker({0, 5, 0});
  world->runFrames(2);
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @13", "marker.enter tumbler @13",
                                   "tumbler.exit rayOBJ @16", "marker.exit tumbler @16"));
}

// Destroying one side ends the pair without an exit. Frames 2 to 4 pass in silence, and a new
// object in the same place with the same name enters in frame 5 as a stranger.
TEST_F(PhysicsTrigger, NoCallAfterTheOtherObjectIsDestroyedAndANewcomerEntersAfresh) {
  moveMarker({0, 0, 0});
  world->runFrame();
  world->destroy(marker.object());
  world->runFrames(3);
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1", "marker.enter tumbler @1"));

  journal.clear();
  BoxCollider& second = addBox(*world, "rayOBJ", {0, 0, 0}, Vec3(0.2f));
  world->runFrame();
  // The newcomer has no log, so only the tumbler's side is written.
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @5"));
  world->destroy(tumbler.object());
  world->runFrames(2);
  // Moving the box away would be an exit if the pair with the destroyed tumbler still existed.
  second.transform().setPosition({0, 9, 0});
  world->runFrame();
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @5"));
}

// Chooses which side of the pair drops out and how, giving four combinations that must behave
// alike.
struct StopCase {
  const char* name;
  bool stopTumbler;  // else the marker
  bool deactivate;   // else disable the collider
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class PhysicsTriggerStopTest : public PhysicsTrigger,
                               public ::testing::WithParamInterface<StopCase> {};

TEST_P(PhysicsTriggerStopTest, EndsThePairSilentlyAndEntersAfreshWhenBack) {
  const StopCase& c = GetParam();
  // The cast gives both branches a common type; a sphere and a box reference have none of their
  // own, and the expression would not compile.
  Collider& stopped = c.stopTumbler ? static_cast<Collider&>(tumbler) : marker;
  auto takePart = [&](bool on) {
    if (c.deactivate)
      stopped.object().setActive(on);
    else
      stopped.setEnabled(on);
  };
  // The pair enters in frame 1, is broken without an exit during frames 2 and 3, and enters again
  // in frame 4 although neither object has moved.
  moveMarker({0, 0, 0});
  world->runFrame();
  takePart(false);
  world->runFrames(2);
  takePart(true);
  world->runFrame();
  // Back, the stopped collider is registered anew, after the other: its side now comes second.
  if (c.stopTumbler)
    EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1", "marker.enter tumbler @1",
                                     "marker.enter tumbler @4", "tumbler.enter rayOBJ @4"));
  else
    EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1", "marker.enter tumbler @1",
                                     "tumbler.enter rayOBJ @4", "marker.enter tumbler @4"));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsTriggerStopTest,
    ::testing::Values(StopCase{"TriggerDisabled", true, false},
                      StopCase{"TriggerDeactivated", true, true},
                      StopCase{"MarkerDisabled", false, false},
                      StopCase{"MarkerDeactivated", false, true}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A notification goes to the components on the collider's own object. The disabled log there is
// skipped, and so is the enabled one on a child object.
TEST_F(PhysicsTrigger, OnlyEnabledComponentsOnActiveObjectsAreCalled) {
  tumbler.object().addComponent<TriggerLog>(journal, "off").setEnabled(false);
  Object& child = tumbler.object().addChild("child");
  child.addComponent<TriggerLog>(journal, "child");
  moveMarker({0, 0, 0});
  world->runFrame();
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1", "marker.enter tumbler @1"));
}

// The added box shares its object with the trigger sphere, a pairing that must not notify. The
// marker is left at x = -3, out of the way.
TEST_F(PhysicsTrigger, CollidersOfOneObjectNeverTriggerEachOther) {
  tumbler.object().addComponent<BoxCollider>();
  world->runFrame();
  EXPECT_THAT(journal, IsEmpty());
}

// The marker spans -2 to 2 and covers both triggers, so two pairs enter in the same frame. When
// the first call disables the marker, the rest of that frame's calls are dropped: the second log
// on the tumbler, the marker's own side and the whole second pair.
TEST_F(PhysicsTrigger, AHookThatDisablesAColliderStopsEveryCallForItsPairs) {
  // A wide marker inside two small triggers that do not touch each other.
  tumbler.transform().setPosition({-1, 0, 0});
  tumbler.radius = 0.5f;
  SphereCollider& second = addSphere(*world, "second", {1, 0, 0}, 0.5f);
  second.isTrigger = true;
  second.object().addComponent<TriggerLog>(journal, "second");
  marker.size = Vec3(4.0f);
  // getComponent returns the log added in the fixture, because the one labelled "later" is added
  // only on the next line.
  tumbler.object().getComponent<TriggerLog>()->onNextEnter = [&] { marker.setEnabled(false); };
  tumbler.object().addComponent<TriggerLog>(journal, "later");
  moveMarker({0, 0, 0});
  world->runFrames(2);
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1"));

  journal.clear();
  // The action was used up in frame 1, so this time the calls run to the end. Enabling registers
  // the marker anew, behind both triggers, which makes it the second side of each pair.
  marker.setEnabled(true);
  world->runFrame();
  // Pairs in registration order: (tumbler, marker), then (second, marker).
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @3", "later.enter rayOBJ @3",
                                   "marker.enter tumbler @3", "second.enter rayOBJ @3",
                                   "marker.enter second @3"));
}

// Fails on purpose, to show how far an exception from a hook reaches.
class Thrower : public ComponentBase<Thrower> {
 protected:
  void onTriggerEnter(Collider&) override { throw std::runtime_error("broken switch"); }
};

// The throwing component sits between two logs on the same object. One error is logged, and both
// the later component and the other side of the pair are still called.
TEST_F(PhysicsTrigger, AThrowingHookIsLoggedAndTheOthersStillRun) {
  tumbler.object().addComponent<Thrower>();
  tumbler.object().addComponent<TriggerLog>(journal, "after");
  moveMarker({0, 0, 0});
  LogCapture log;
  world->runFrame();
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_THAT(journal, ElementsAre("tumbler.enter rayOBJ @1", "after.enter rayOBJ @1",
                                   "marker.enter tumbler @1"));
}

struct ShapeSetup {
  bool sphere;
  Vec3 position;
  Vec3 eulerDegrees;
  float size;  // boxes: edge length; spheres: radius
};

// Two shapes and whether they are expected to notify, which requires a shared point and at least
// one trigger.
struct OverlapCase {
  const char* name;
  ShapeSetup a;
  ShapeSetup b;
  bool overlaps;
  // The default suits the geometry rows; the last row sets it to false to show that overlap alone
  // is not enough.
  bool aIsTrigger = true;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class PhysicsTriggerOverlapTest : public ::testing::TestWithParam<OverlapCase> {};

// Builds either shape through the helpers above and turns it afterwards, about its own centre, so
// the position given stays the centre.
Collider& addShape(World& world, const std::string& name, const ShapeSetup& shape) {
  Collider* collider = nullptr;
  if (shape.sphere) {
    collider = &addSphere(world, name, shape.position, shape.size);
  } else {
    collider = &addBox(world, name, shape.position, Vec3(shape.size));
  }
  collider->transform().setEulerAngles(shape.eulerDegrees);
  return *collider;
}

// Only the first object carries a log, so an overlap shows as one entry and not two. The second
// shape is solid, which proves that one trigger in the pair suffices.
TEST_P(PhysicsTriggerOverlapTest, EntersExactlyWhenTheShapesShareAPoint) {
  const OverlapCase& c = GetParam();
  auto world = steppedWorld();
  Journal journal;
  Collider& a = addShape(*world, "a", c.a);
  a.isTrigger = c.aIsTrigger;
  a.object().addComponent<TriggerLog>(journal, "a");
  addShape(*world, "b", c.b);
  world->runFrame();
  if (c.overlaps)
    EXPECT_THAT(journal, ElementsAre("a.enter b @1"));
  else
    EXPECT_THAT(journal, IsEmpty());
}

// No rotation, for the rows in which the shapes stand parallel to the axes.
constexpr Vec3 kStraight{0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsTriggerOverlapTest,
    ::testing::Values(
        OverlapCase{"SpheresCloserThanTheirRadii", {true, {0, 0, 0}, kStraight, 1},
                    {true, {1.9f, 0, 0}, kStraight, 1}, true},
        OverlapCase{"SpheresApart", {true, {0, 0, 0}, kStraight, 1},
                    {true, {2.1f, 0, 0}, kStraight, 1}, false},
        OverlapCase{"SphereTouchingABoxFace", {true, {1, 0, 0}, kStraight, 0.5f},
                    {false, {0, 0, 0}, kStraight, 1}, true},
        // Inside the square around the box's corner, yet farther than the radius from it.
        OverlapCase{"SphereBesideABoxCorner", {true, {1.3f, 1.3f, 0}, kStraight, 1},
                    {false, {0, 0, 0}, kStraight, 1}, false},
        OverlapCase{"SphereReachingABoxCorner", {true, {1.2f, 1.2f, 0}, kStraight, 1},
                    {false, {0, 0, 0}, kStraight, 1}, true},
        // Turned 45 degrees, the box's corner reaches out to 0.707 along x.
        OverlapCase{"SphereReachingTheCornerOfATurnedBox", {true, {0.75f, 0, 0}, kStraight, 0.1f},
                    {false, {0, 0, 0}, {0, 0, 45}, 1}, true},
        OverlapCase{"SameSphereMissingTheBoxUnturned", {true, {0.75f, 0, 0}, kStraight, 0.1f},
                    {false, {0, 0, 0}, kStraight, 1}, false},
        OverlapCase{"BoxesSharingAFaceRegion", {false, {0, 0, 0}, kStraight, 1},
                    {false, {0.9f, 0.3f, 0}, kStraight, 1}, true},
        OverlapCase{"BoxesApart", {false, {0, 0, 0}, kStraight, 1},
                    {false, {1.2f, 0, 0}, kStraight, 1}, false},
        OverlapCase{"TurnedBoxCornerReachingIn", {false, {0, 0, 0}, kStraight, 1},
                    {false, {1.15f, 0, 0}, {0, 0, 45}, 1}, true},
        // Edge against crossed edge: no face normal of either box separates these two; only
        // the cross product of their edges (the x axis) does.
        OverlapCase{"BoxesSeparatedOnlyAcrossTheirEdges", {false, {0, 0, 0}, {0, 45, 0}, 1},
                    {false, {1.43f, 0, 0}, {0, 0, 45}, 1}, false},
        OverlapCase{"BoxesCrossingAtTheirEdges", {false, {0, 0, 0}, {0, 45, 0}, 1},
                    {false, {1.40f, 0, 0}, {0, 0, 45}, 1}, true},
        OverlapCase{"TwoSolidCollidersNeverNotify", {true, {0, 0, 0}, kStraight, 1},
                    {false, {0, 0, 0}, kStraight, 1}, false, false}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

// The body has no collider, so several can share a place without affecting one another.
RigidBody& addBody(World& world, Vec3 position = Vec3(0.0f)) {
  Object& o = world.createObject("body");
  o.transform().setPosition(position);
  return o.addComponent<RigidBody>();
}

TEST(PhysicsRigidBody, FallsUnderGravityBySemiImplicitEuler) {
  auto world = steppedWorld();
  RigidBody& body = addBody(*world, {1, 0, 0});
  RigidBody& weightless = addBody(*world, {2, 0, 0});
  weightless.useGravity = false;
  // Fifty steps are one second. The sum 50 * 51 / 2 = 1275 gives a fall of about 5.003, a little
  // more than the 4.905 of continuous motion; the tolerance is small enough to tell the two apart.
  world->runFrames(50);
  // After n steps v = g n dt and y = g dt² n (n + 1) / 2: the new velocity moves each step.
  EXPECT_NEAR(body.velocity.y, -9.81f, 1e-4f);
  expectNear(body.transform().position(), {1, -9.81f * 0.0004f * 1275.0f, 0}, 1e-3f);
  expectNear(weightless.transform().position(), {2, 0, 0});

  world->physics().setGravity({0, 0, 2});
  world->runFrame();
  // The new gravity replaces the old one from the next step on: 2 * 0.02 = 0.04.
  EXPECT_NEAR(body.velocity.z, 0.04f, 1e-6f);
}

// Velocities along x right after the call and after one and two steps, which tells immediate
// changes from those that wait for the step.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float velocityAtOnce;
  float velocityAfterOneStep;
  float velocityAfterTwoSteps;
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

class PhysicsRigidBodyForceTest : public ::testing::TestWithParam<ForceCase> {};

// With a mass of 2, an impulse of 10 gives 5 at once, and a velocity change gives 10 whatever the
// mass. A force gives nothing until the step, which then adds 10 / 2 * 0.02 = 0.1.
TEST_P(PhysicsRigidBodyForceTest, ChangesTheVelocityByItsMode) {
  const ForceCase& c = GetParam();
  auto world = steppedWorld();
  RigidBody& body = addBody(*world);
  body.useGravity = false;
  body.setMass(2.0f);
  body.addForce({10, 0, 0}, c.mode);
  EXPECT_FLOAT_EQ(body.velocity.x, c.velocityAtOnce);
  world->runFrame();
  EXPECT_FLOAT_EQ(body.velocity.x, c.velocityAfterOneStep);
  // The body moves with the velocity updated in the same step, so even the force case has moved
  // after one frame, by 0.1 * 0.02.
  EXPECT_NEAR(body.transform().position().x, c.velocityAfterOneStep * 0.02f, 1e-6f);
  // A second step shows that a force acts for one step and has to be added again to go on.
  world->runFrame();
  EXPECT_FLOAT_EQ(body.velocity.x, c.velocityAfterTwoSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsRigidBodyForceTest,
    ::testing::Values(ForceCase{"Impulse", ForceMode::Impulse, 5, 5, 5},
                      ForceCase{"VelocityChange", ForceMode::VelocityChange, 10, 10, 10},
                      // 10 N on 2 kg for one 0.02 s step, then the force is spent.
                      ForceCase{"Force", ForceMode::Force, 0, 0.1f, 0.1f}),
    [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

// The copy takes over the mass but not the velocity of 7 on each axis. The impulse of 20 on a mass
// of 0.5 gives a speed of 40, which over 10 frames or 0.2 s covers 8 along x, where the yaw of 90
// degrees points forward.
TEST(PhysicsRigidBody, AProjectileCopiedFromATemplateStartsAtRestAndFliesAlongItsForward) {
  auto world = steppedWorld();
  auto projectile = Object::makeTemplate("projectile");
  RigidBody& original = projectile->addComponent<RigidBody>();
  original.setMass(0.5f);
  original.velocity = {7, 7, 7};
  Object& shot = world->instantiate(*projectile, {0, 2, 0}, euler(0, 90, 0));
  RigidBody& body = *shot.getComponent<RigidBody>();
  EXPECT_FLOAT_EQ(body.mass(), 0.5f);
  expectNear(body.velocity, {0, 0, 0});
  body.addForce(shot.transform().forward() * 20.0f, ForceMode::Impulse);
  world->runFrames(10);
  expectNear(body.velocity, {40, -9.81f * 0.2f, 0}, 1e-3f);
  EXPECT_NEAR(shot.transform().position().x, 8.0f, 1e-3f);
}

// A kinematic body keeps the velocity assigned to it without being moved by it, and ignores both
// the impulse and gravity. Freezing stops the turning, and disabling the component stops movement
// and turning alike.
TEST(PhysicsRigidBody, KinematicBodiesStayPutAndFrozenRotationHolds) {
  auto world = steppedWorld();
  RigidBody& kinematic = addBody(*world);
  kinematic.isKinematic = true;
  kinematic.velocity = {1, 0, 0};
  kinematic.addForce({0, 100, 0}, ForceMode::Impulse);
  RigidBody& spinning = addBody(*world);
  RigidBody& frozen = addBody(*world);
  RigidBody& disabled = addBody(*world);
  for (RigidBody* b : {&spinning, &frozen, &disabled}) {
    b->useGravity = false;
    // Angular velocity is in radians per second: half of pi for one second is 90 degrees about y.
    b->angularVelocity = {0, 3.14159265f / 2.0f, 0};
  }
  frozen.freezeRotation = true;
  disabled.velocity = {1, 0, 0};
  disabled.setEnabled(false);
  world->runFrames(50);
  expectNear(kinematic.transform().position(), {0, 0, 0});
  expectNear(kinematic.velocity, {1, 0, 0});
  // A quarter turn a second for one second turns forward onto right.
  expectNear(spinning.transform().forward(), axis::kRight, 1e-3f);
  expectNear(frozen.transform().forward(), axis::kForward);
  expectNear(disabled.transform().position(), {0, 0, 0});
  expectNear(disabled.transform().forward(), axis::kForward);
}

TEST(PhysicsRigidBody, BadMassOrForceIsRefusedWithAnErrorAndChangesNothing) {
  auto world = steppedWorld();
  RigidBody& body = addBody(*world);
  LogCapture log;
  // Zero, negative, NaN and infinite masses are each refused with an error; together with the NaN
  // force below that makes five.
  for (float bad : {0.0f, -1.0f, kNaN, kInfiniteDistance}) body.setMass(bad);
  body.addForce({kNaN, 0, 0}, ForceMode::VelocityChange);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 5u);
  // Still the mass that the body started with, so a refused value is not stored even in part.
  EXPECT_FLOAT_EQ(body.mass(), 1.0f);
  expectNear(body.velocity, {0, 0, 0});
  world->physics().setGravity({0, kNaN, 0});
  EXPECT_EQ(log.countLevel(LogLevel::Error), 6u);
  // A refused gravity leaves the default in force.
  expectNear(world->physics().gravity(), kDefaultGravity);
}

// Walks at a fixed speed every frame, as the gamepad demo does with the stick's value.
class Walker : public ComponentBase<Walker> {
 public:
  explicit Walker(Vec3 s) : speed(s) {}
  // In units per second; simpleMove applies the frame's time step itself.
  Vec3 speed;

 protected:
  // Needs a CharacterController on the same object. Calling it from the update hook gives one move
  // per frame, on which walking and falling both depend.
  void onUpdate() override { object().getComponent<CharacterController>()->simpleMove(speed); }
};

class PhysicsCharacterController : public ::testing::Test {
 protected:
  // A floor whose top is at y = 0 and a capsule of height 2 standing on it at x = 0.
  PhysicsCharacterController() : world(steppedWorld()) {
    // One unit thick and centred at -0.5, so the top is at y = 0. It reaches 50 in each direction,
    // which leaves room beyond it for tests without a floor.
    addBox(*world, "floor", {0, -0.5f, 0}, {100, 1, 100});
    character = &world->createObject("character");
    // The position is the middle of the capsule. With a height of 2 the foot is 1 below it, so
    // standing on a surface reads as the surface's height plus 1.
    character->transform().setPosition({0, 1, 0});
    controller = &character->addComponent<CharacterController>();
  }

  float y() const { return character->transform().position().y; }

  std::unique_ptr<World> world;
  // Points to an object owned by the world, as the controller does, so both are good only while
  // the world lives.
  Object* character;
  CharacterController* controller;
};

// The ledge spans x from 2 to 4 with its top at 0.3. At a speed of 3 the walker is at 1.5 after 25
// frames, still on the floor, and at 3 after 50, standing at 1 + 0.3. The upward 5 in the speed
// has no effect, because simpleMove takes only the horizontal part.
TEST_F(PhysicsCharacterController, SimpleMoveWalksAtSpeedAndStepsOntoALowerLedge) {
  addBox(*world, "step", {3, 0.15f, 0}, {2, 0.3f, 2});
  character->addComponent<Walker>(Vec3{3, 5, 0});
  world->runFrames(25);
  expectNear(character->transform().position(), {1.5f, 1, 0}, 1e-3f);
  EXPECT_TRUE(controller->isGrounded());
  world->runFrames(25);
  expectNear(character->transform().position(), {3, 1.3f, 0}, 1e-3f);
  EXPECT_TRUE(controller->isGrounded());
  EXPECT_FLOAT_EQ(controller->verticalSpeed(), 0.0f);
}

TEST_F(PhysicsCharacterController, FallsUnderGravityUntilItLandsOnTheFloor) {
  character->transform().setPosition({0, 3, 0});
  character->addComponent<Walker>(Vec3{0, 0, 0});
  // The foot starts 2 above the floor; after n frames it has fallen g dt² n (n + 1) / 2, which
  // passes 2 in frame 32.
  for (int frame = 1; frame <= 31; ++frame) {
    // Grounded is checked after every frame, so a landing that comes too early is reported with
    // its frame.
    world->runFrame();
    ASSERT_FALSE(controller->isGrounded()) << "frame " << frame;
  }
  // After 31 frames the fall is 0.003924 * 496, about 1.946; one frame more would make it 2.072,
  // past the 2 units available.
  EXPECT_NEAR(y(), 3.0f - 9.81f * 0.0004f * (31.0f * 32.0f / 2.0f), 1e-3f);
  EXPECT_NEAR(controller->verticalSpeed(), -9.81f * 0.02f * 31.0f, 1e-3f);
  world->runFrame();
  EXPECT_TRUE(controller->isGrounded());
  // The landing puts the foot exactly on the floor and not at the computed depth below it, and
  // clears the falling speed so that it does not build up while standing.
  EXPECT_FLOAT_EQ(y(), 1.0f);
  EXPECT_FLOAT_EQ(controller->verticalSpeed(), 0.0f);
}

// At x = 500 the floor has ended, and the ground height takes its place. The foot is at 1.5 - 1 =
// 0.5, level with that height, so the downward move is stopped and reported as grounded. With the
// height cleared, the same move goes the full unit down.
TEST_F(PhysicsCharacterController, StandsOnTheGroundHeightWhereNoColliderIsBelow) {
  character->transform().setPosition({500, 1.5f, 0});
  world->physics().setGroundHeight(0.5f);
  EXPECT_TRUE(controller->move({0, -1, 0}));
  EXPECT_FLOAT_EQ(y(), 1.5f);
  world->physics().setGroundHeight(std::nullopt);
  EXPECT_FALSE(controller->move({0, -1, 0}));
  EXPECT_FLOAT_EQ(y(), 0.5f);
}

// The value returned by move says whether the character ends on the ground. Moving up by 0.5 and
// then sideways leaves it in the air, and the move down by 2 is cut short at the floor, where y is
// 1.
TEST_F(PhysicsCharacterController, MoveGoesAsToldAndLandsOnlyOnSolidGroundOfOthers) {
  // Its own collider and a trigger lie between its centre and the floor; neither is ground.
  SphereCollider& own = character->addComponent<SphereCollider>();
  own.center = {0, -0.5f, 0};
  own.radius = 0.1f;
  SphereCollider& trigger = addSphere(*world, "trigger", {1, 0.3f, 0}, 0.2f);
  trigger.isTrigger = true;

  EXPECT_FALSE(controller->move({0, 0.5f, 0}));
  EXPECT_FALSE(controller->move({1, 0, 0}));
  expectNear(character->transform().position(), {1, 1.5f, 0});
  EXPECT_TRUE(controller->move({0, -2, 0}));
  expectNear(character->transform().position(), {1, 1, 0});
  // A purely sideways move along the floor still counts as grounded, because the foot rests on it.
  EXPECT_TRUE(controller->move({0.5f, 0, 0}));
  expectNear(character->transform().position(), {1.5f, 1, 0});
}

// Four refusals, one error each: a NaN speed, a disabled controller, an inactive object, and a
// controller that belongs to no object. The character stays where it was.
TEST_F(PhysicsCharacterController, RefusesToMoveWhenDisabledInactiveOrGivenNonFiniteValues) {
  world->runFrame();
  LogCapture log;
  EXPECT_FALSE(controller->simpleMove({kNaN, 0, 0}));
  controller->setEnabled(false);
  controller->move({1, 0, 0});
  controller->setEnabled(true);
  character->setActive(false);
  controller->simpleMove({1, 0, 0});
  // Built on its own, without an object whose transform it could move.
  CharacterController loose;
  loose.move({1, 0, 0});
  EXPECT_EQ(log.countLevel(LogLevel::Error), 4u);
  character->setActive(true);
  expectNear(character->transform().position(), {0, 1, 0});
}

}  // namespace
}  // namespace engine
