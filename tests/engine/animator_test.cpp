// The animation controller: states, transitions fired by named triggers in the late phase, and
// the motion a state gives its object.

#include "engine/animator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/log.h"
#include "engine/world.h"

namespace engine {
namespace {

// Game time moves by this fixed step at each frame, so the tests reach a moment by counting
// frames: half of a 0.5 s motion is five frames, and no real waiting is involved.
constexpr double kStep = 0.05;
constexpr float kLeverDown = -30.0f;

// A switch lever as the cabin's tumbler uses it: idle at rest, pressed in on "enter", back out
// on "exit"; "idle" returns to rest from anywhere.
void buildLever(Animator& a) {
  // The states go in before the transitions, because a transition that names an unknown state is
  // refused. Idle is added first, which makes it the starting state.
  a.addState({"Idle", std::nullopt});
  // With no start value given, the motion begins at whatever angle the lever has when the state is
  // entered. That is what lets a half-finished press or release be reversed without a jump.
  a.addState(
      {"Enter",
       StateMotion{AnimatedProperty::LocalEulerAngles, std::nullopt, {kLeverDown, 0, 0}, 0.5}});
  a.addState(
      {"Exit", StateMotion{AnimatedProperty::LocalEulerAngles, std::nullopt, {0, 0, 0}, 0.5}});
  // No source state means the transition can leave any state except its own target.
  a.addTransition({std::nullopt, "idle", "Idle"});
  a.addTransition({"Idle", "enter", "Enter"});
  // Together with the transition from Idle, this lets the lever be pressed again while it is still
  // on its way out.
  a.addTransition({"Exit", "enter", "Enter"});
  a.addTransition({"Enter", "exit", "Exit"});
}

class AnimatorTest : public ::testing::Test {
 protected:
  // The reference is bound to a component inside world_, so world_ must be declared, and thus
  // built, before animator_.
  AnimatorTest() : animator_(world_.createObject("Tumbler").addComponent<Animator>()) {
    buildLever(animator_);
  }
  // Runs frames until the current state has lasted `seconds` of game time.
  void runUntilInStateFor(double seconds) {
    // The small tolerance absorbs rounding in the summed steps, which could otherwise cost one
    // frame too many. The guard ends the loop after 1000 frames without failing the test. Run the
    // frame that fires a transition before calling this, or the time of the old state is what gets
    // measured.
    for (int guard = 0; guard < 1000 && animator_.timeInState() < seconds - 1e-9; ++guard)
      world_.runFrame();
  }
  // Measured as a difference from zero, so that 330 degrees and -30 degrees count as the same
  // lever position.
  float leverAngle() const { return deltaAngle(0.0f, animator_.transform().localEulerAngles().x); }

  LogCapture log_;
  World world_{std::make_unique<SteppedClock>(kStep)};
  Animator& animator_;
};

// The starting state is credited with its first frame in full, so two frames give 0.1 s. A state
// entered by a trigger still reads zero at the end of the frame that entered it.
TEST_F(AnimatorTest, StartsInTheFirstStateAdded) {
  world_.runFrames(2);
  EXPECT_EQ(animator_.currentStateName(), "Idle");
  EXPECT_NEAR(animator_.timeInState(), 2 * kStep, 1e-9);
}

TEST_F(AnimatorTest, ATriggerFiresItsTransitionInTheSameFrameAndIsConsumed) {
  world_.runFrame();
  animator_.setTrigger("enter");
  EXPECT_TRUE(animator_.isTriggerSet("enter"));
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Enter");
  // The transition is taken after the frame's time has been counted, so the new state begins at
  // exactly zero and gains its first 0.05 s in the next frame.
  EXPECT_EQ(animator_.timeInState(), 0.0);
  EXPECT_FALSE(animator_.isTriggerSet("enter"));
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Enter");
}

TEST_F(AnimatorTest, ATriggerWithNoTransitionFromTheCurrentStateStaysSetUntilOneCanUseIt) {
  animator_.setTrigger("exit");
  world_.runFrames(3);
  EXPECT_EQ(animator_.currentStateName(), "Idle");
  EXPECT_TRUE(animator_.isTriggerSet("exit"));
  // Both triggers are now set, but a frame takes one transition at most: this one goes from Idle
  // to Enter, and the waiting "exit" is used in the frame after.
  animator_.setTrigger("enter");
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Enter");
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Exit");
  EXPECT_FALSE(animator_.isTriggerSet("exit"));
}

TEST_F(AnimatorTest, AResetTriggerFiresNothing) {
  animator_.setTrigger("enter");
  animator_.resetTrigger("enter");
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Idle");
}

TEST_F(AnimatorTest, AnAnyStateTransitionLeavesOtherStatesButDoesNotRestartItsOwnTarget) {
  for (int i = 0; i < 3; ++i) {
    animator_.setTrigger("idle");  // the tumbler asks for idle every frame while it is idle
    world_.runFrame();
  }
  // An any-state transition into the current state is skipped, not taken again: the time runs on
  // to 0.15 s and the trigger stays set, unconsumed.
  EXPECT_EQ(animator_.currentStateName(), "Idle");
  EXPECT_NEAR(animator_.timeInState(), 3 * kStep, 1e-9);
  EXPECT_TRUE(animator_.isTriggerSet("idle"));

  // The leftover trigger has to be cleared, or it could pull the lever out of Enter before the
  // test asks for it.
  animator_.resetTrigger("idle");
  animator_.setTrigger("enter");
  world_.runFrame();
  animator_.setTrigger("idle");
  world_.runFrame();
  EXPECT_EQ(animator_.currentStateName(), "Idle");
  EXPECT_FALSE(animator_.isTriggerSet("idle"));
}

// The one error covers three calls with the same unknown name, and resetting counts as a use just
// as setting does.
TEST_F(AnimatorTest, AnUnknownTriggerIsLoggedOnceAndChangesNothing) {
  animator_.setTrigger("jump");
  animator_.setTrigger("jump");
  animator_.resetTrigger("jump");
  world_.runFrame();
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(animator_.currentStateName(), "Idle");
  EXPECT_FALSE(animator_.isTriggerSet("jump"));
}

TEST_F(AnimatorTest, AnInterruptedMotionGoesOnFromWhereItStopped) {
  animator_.setTrigger("enter");
  world_.runFrame();
  // Five frames into the 0.5 s press the lever is halfway, at -15 degrees.
  runUntilInStateFor(0.25);
  EXPECT_NEAR(leverAngle(), kLeverDown / 2, 1e-3);
  animator_.setTrigger("exit");
  world_.runFrame();
  // The frame that switches to Exit leaves the angle alone. The release then runs from -15 to 0
  // over its own full 0.5 s, so 0.25 s later it reads -7.5; starting from -30 would give -15
  // there.
  EXPECT_NEAR(leverAngle(), kLeverDown / 2, 1e-3);
  runUntilInStateFor(0.25);
  EXPECT_NEAR(leverAngle(), kLeverDown / 4, 1e-3);
  // Twice the motion's length, to show that the lever holds its end value once the motion is over.
  runUntilInStateFor(1.0);
  EXPECT_NEAR(leverAngle(), 0.0f, 1e-3);
}

// In order: a name already taken, an empty name, an unknown target, an unknown source and an empty
// trigger. Each call must return false and add one error to the count.
TEST_F(AnimatorTest, BadSetUpIsRefusedWithOneErrorEach) {
  EXPECT_FALSE(animator_.addState({"Enter", std::nullopt}));
  EXPECT_FALSE(animator_.addState({"", std::nullopt}));
  EXPECT_FALSE(animator_.addTransition({"Idle", "jump", "Nowhere"}));
  EXPECT_FALSE(animator_.addTransition({"Nowhere", "jump", "Idle"}));
  EXPECT_FALSE(animator_.addTransition({"Idle", "", "Enter"}));
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 5u);
  log_.clear();
  animator_.setTrigger("jump");  // the refused transitions did not make it a trigger
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u);
}

// The motion needs an explicit start value here, since the test dereferences it. The halfway value
// is the midpoint of each component, for angles too: (10, 0, 0) to (50, 90, 0) passes (30, 45, 0).
struct MotionCase {
  const char* name;
  StateMotion motion;
  Vec3 halfway;
};

class AnimatorMotionTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(AnimatorMotionTest, TheMotionPassesHalfwayAndLandsOnItsEndValue) {
  World world(std::make_unique<SteppedClock>(kStep));
  Object& o = world.createObject("Lever");
  Animator& a = o.addComponent<Animator>();
  a.addState({"Rest", std::nullopt});
  a.addState({"Move", GetParam().motion});
  a.addTransition({"Rest", "go", "Move"});
  // A trigger name becomes known through a transition that uses it, so this has to follow
  // addTransition.
  a.setTrigger("go");
  world.runFrame();
  const StateMotion& m = GetParam().motion;
  auto value = [&] {
    return m.property == AnimatedProperty::LocalPosition ? o.transform().localPosition()
                                                         : o.transform().localEulerAngles();
  };
  EXPECT_NEAR(glm::distance(value(), *m.from), 0.0f, 1e-4f) << "at the start";
  // Rounding guards against a quotient such as 4.999, which a plain cast would cut to four frames.
  // The cases need 5 and 10 frames.
  world.runFrames(static_cast<int>(std::lround(m.duration / 2 / kStep)));
  EXPECT_NEAR(glm::distance(value(), GetParam().halfway), 0.0f, 1e-3f) << "halfway";
  // A whole duration on top of the half overshoots the end, so a motion that ran past its end
  // value would show.
  world.runFrames(static_cast<int>(std::lround(m.duration / kStep)));
  // A position must land exactly on its end value. Rotations are compared by the angle between
  // them, because different Euler angles can describe the same rotation.
  if (m.property == AnimatedProperty::LocalPosition)
    EXPECT_EQ(o.transform().localPosition(), m.to);
  else
    EXPECT_NEAR(angleBetween(o.transform().localRotation(), eulerToQuat(m.to)), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(, AnimatorMotionTest,
                         ::testing::Values(MotionCase{"Position",
                                                      {AnimatedProperty::LocalPosition,
                                                       Vec3{0, 0, 0}, Vec3{0, 0.2f, -0.4f}, 0.5},
                                                      Vec3{0, 0.1f, -0.2f}},
                                           MotionCase{"Rotation",
                                                      {AnimatedProperty::LocalEulerAngles,
                                                       Vec3{10, 0, 0}, Vec3{50, 90, 0}, 1.0},
                                                      Vec3{30, 45, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy takes over the states and transitions, as its own "enter" works without an error, but
// not the trigger pending on the template.
TEST(AnimatorCopy, ACopyStartsInTheDefaultStateWithNoTriggerSet) {
  LogCapture log;
  auto tumbler = Object::makeTemplate("Tumbler");
  Animator& original = tumbler->addComponent<Animator>();
  buildLever(original);
  original.setTrigger("enter");
  World world(std::make_unique<SteppedClock>(kStep));
  Animator& copy = *world.instantiate(*tumbler).getComponent<Animator>();
  EXPECT_FALSE(copy.isTriggerSet("enter"));
  world.runFrame();
  EXPECT_EQ(copy.currentStateName(), "Idle");
  copy.setTrigger("enter");
  world.runFrame();
  EXPECT_EQ(copy.currentStateName(), "Enter");
  EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace engine
