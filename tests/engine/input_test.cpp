/*
 * Drives the input system through a scripted source and checks what a frame reports for keys,
 * named buttons, axes, joystick names and touches. A test changes the script first, then calls
 * beginFrame, then reads from the input object; a change made after beginFrame stays hidden until
 * the next call. The fixture owns the input object and borrows its source, so both sides of that
 * path are in reach of a test. Held, down and up are read together as one value, which makes a
 * test fail on an unexpected edge as well as on a missing one. Tests that count errors hold a log
 * capture while they make the mistakes.
 */
#include "engine/input.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

// The three answers about one input in one frame. They are not exclusive: a press gives held and
// down together, and a key released and pressed again between two frames gives all three.
struct Edges {
  bool held;
  bool down;
  bool up;
  // EXPECT_EQ needs an equality operator; the defaulted one compares the three flags member by
  // member.
  bool operator==(const Edges&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Edges.
// Without it a failure would show the raw bytes of the struct instead of the flags.
void PrintTo(const Edges& e, std::ostream* os) {
  *os << "{held " << e.held << ", down " << e.down << ", up " << e.up << "}";
}

// GoogleTest builds a new fixture for each test, so keys, touches and names already reported do
// not carry over from one test to the next.
class InputTest : public ::testing::Test {
 protected:
  Input input;
  // Has to be declared after input, because members are initialised in declaration order and this
  // one reads from input. It keeps naming the first source after setSource, so a test that
  // switches sources needs a pointer of its own.
  ScriptedInputSource& script = *input.scriptedSource();

  Edges key(std::string_view name) const {
    return {input.keyHeld(name), input.keyDown(name), input.keyUp(name)};
  }
  Edges button(std::string_view name) const {
    return {input.buttonHeld(name), input.buttonDown(name), input.buttonUp(name)};
  }
  // Mouse buttons are asked for by number, unlike keys and buttons, which these helpers ask for by
  // name.
  Edges mouse0() const {
    return {input.mouseButtonHeld(0), input.mouseButtonDown(0), input.mouseButtonUp(0)};
  }
};

constexpr Edges kIdle{false, false, false};
// Held is already true in the frame that reports the press.
constexpr Edges kWentDown{true, true, false};
constexpr Edges kHeld{true, false, false};
// Held is already false in the frame that reports the release, so up and held are both true only
// when the input is pressed again or another input still holds the button.
constexpr Edges kWentUp{false, false, true};

// Walks one key through the full cycle of idle, went down, held, went up and idle. The reads
// placed between a script call and beginFrame prove that the answers are fixed for the length of a
// frame.
TEST_F(InputTest, KeyEdgesAreReportedOnceAndOnlyAtFrameStart) {
  script.pressKey("escape");
  EXPECT_EQ(key("escape"), kIdle) << "nothing changes before the frame samples the source";

  input.beginFrame();
  EXPECT_EQ(key("escape"), kWentDown);
  EXPECT_EQ(key("escape"), kWentDown) << "asking twice in a frame gives the same answer";
  input.beginFrame();
  EXPECT_EQ(key("escape"), kHeld);

  script.releaseKey("escape");
  EXPECT_EQ(key("escape"), kHeld);
  input.beginFrame();
  EXPECT_EQ(key("escape"), kWentUp);
  input.beginFrame();
  EXPECT_EQ(key("escape"), kIdle);
}

// Press and release both happen before the frame samples the source, so the final state alone
// would show nothing. The press is reported first, with held set, and the release is kept for the
// following frame.
TEST_F(InputTest, TapBetweenTwoFramesIsDownAndHeldThenUpInTheNextFrame) {
  script.tapKey(Key::Space);
  script.pressMouseButton(0);
  script.releaseMouseButton(0);

  input.beginFrame();
  EXPECT_EQ(key("space"), kWentDown);
  EXPECT_EQ(mouse0(), kWentDown);
  input.beginFrame();
  EXPECT_EQ(key("space"), kWentUp);
  EXPECT_EQ(mouse0(), kWentUp);
  input.beginFrame();
  EXPECT_EQ(key("space"), kIdle);
  EXPECT_EQ(mouse0(), kIdle);
}

// The counterpart of the tap: here the key was held in the frame before and is held again at the
// sample. Both edges fit into one frame because the key ends up down, and the frame after shows
// plain held with no leftover edge.
TEST_F(InputTest, ReleaseAndPressAgainBetweenFramesReadsUpAndDownStillHeld) {
  script.pressKey(Key::JoystickButton3);
  input.beginFrame();
  script.releaseKey(Key::JoystickButton3);
  script.pressKey(Key::JoystickButton3);
  input.beginFrame();
  EXPECT_EQ(key("joystick button 3"), (Edges{true, true, true}));
  input.beginFrame();
  EXPECT_EQ(key("joystick button 3"), kHeld);
}

TEST_F(InputTest, TwoTapsInTwoFramesGiveTwoDownsAndTwoUps) {
  int downs = 0;
  int ups = 0;
  // Taps happen in frames 0 and 1, and two more frames follow so that edges carried over from a
  // tap are still counted. The totals are checked, not the frame in which an edge falls.
  for (int frame = 0; frame < 4; ++frame) {
    if (frame < 2) script.tapKey(Key::Return);
    input.beginFrame();
    downs += input.keyDown(Key::Return);
    ups += input.keyUp(Key::Return);
  }
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(ups, 2);
}

// Three rounds ask for the same wrong names, yet one line per name is expected, in the order of
// the first request. The two different questions about Jump share a single report.
TEST_F(InputTest, UnknownNamesReadNothingAndAreLoggedOncePerName) {
  LogCapture log;
  input.beginFrame();
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(input.axis("Mouse Z"), 0.0f);
    EXPECT_FALSE(input.buttonDown("Jump"));
    EXPECT_FALSE(input.buttonHeld("Jump"));
    EXPECT_FALSE(input.keyHeld("f13"));
    input.beginFrame();
  }
  // One past the twenty numbered axes. It counts as a name of its own, so it adds a fourth line.
  EXPECT_EQ(input.axis("Axis21"), 0.0f);
  EXPECT_EQ(log.lines(LogLevel::Error),
            (std::vector<std::string>{"Input axis Mouse Z is not set up",
                                      "Input button Jump is not set up", "Input key f13 is unknown",
                                      "Input axis Axis21 is not set up"}));
}

TEST_F(InputTest, EveryAxisNameReadsItsSourceValue) {
  std::vector<std::string> names = {"Horizontal", "Vertical", "Mouse X", "Mouse Y",
                                    "Mouse ScrollWheel"};
  // Adds Axis1 to Axis20 behind the five named axes, which gives 25 names at indices 0 to 24.
  for (int n = 1; n <= 20; ++n) names.push_back("Axis" + std::to_string(n));
  // The values run from 0.01 to 0.25. They differ from one another, so two swapped axes would be
  // noticed, and they lie well inside -1 to 1, so clamping cannot change them.
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(script.setAxis(names[i], 0.01f * static_cast<float>(i + 1))) << names[i];
  input.beginFrame();
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_FLOAT_EQ(input.axis(names[i]), 0.01f * static_cast<float>(i + 1)) << names[i];
}

// Stick values are limited to the range -1 to 1, so -1.7 reads as -1 and 3 reads as 1. The mouse
// axis passes 4.5 through unchanged.
TEST_F(InputTest, StickAxesAreClampedAndMouseAxesAreNot) {
  script.setAxis(InputAxis::Axis2, -1.7f);
  script.setAxis(InputAxis::Vertical, 3.0f);
  script.setAxis(InputAxis::MouseX, 4.5f);
  input.beginFrame();
  EXPECT_EQ(input.axis("Axis2"), -1.0f);
  EXPECT_EQ(input.axis("Vertical"), 1.0f);
  EXPECT_EQ(input.axis("Mouse X"), 4.5f);
}

TEST_F(InputTest, GeneralAxesTakeTheKeyboardWhenItIsDeflectedFurther) {
  script.setAxis(InputAxis::Horizontal, 0.3f);
  input.beginFrame();
  EXPECT_FLOAT_EQ(input.axis("Horizontal"), 0.3f);

  script.pressKey(Key::LeftArrow);
  input.beginFrame();
  EXPECT_EQ(input.axis("Horizontal"), -1.0f);

  script.pressKey(Key::D);  // left and right cancel out, so the source's value shows again
  input.beginFrame();
  EXPECT_FLOAT_EQ(input.axis("Horizontal"), 0.3f);

  script.pressKey(Key::W);
  input.beginFrame();
  EXPECT_EQ(input.axis("Vertical"), 1.0f);
}

struct ButtonCase {
  const char* button;
  const char* key;  // null: mouse button 0
  // False for rows that check the opposite: pressing the input has to leave the button idle
  // through the whole press and release.
  bool maps;
};

void PrintTo(const ButtonCase& c, std::ostream* os) {
  *os << c.button << " from " << (c.key ? c.key : "mouse 0");
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, and
// the names within a suite must differ. Fire1 with joystick button 0 becomes
// Fire1Fromjoystick_button_0.
std::string buttonCaseName(const ::testing::TestParamInfo<ButtonCase>& info) {
  std::string name =
      std::string(info.param.button) + "From" + (info.param.key ? info.param.key : "mouse 0");
  // The cast matters because isalnum is undefined for negative values, which a plain char can
  // hold.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Joins the fixture's input and script with GetParam, so a TEST_P body can use both.
class InputButtonMappingTest : public InputTest,
                               public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(InputButtonMappingTest, ButtonFollowsTheInputsItIsMappedTo) {
  const ButtonCase& c = GetParam();
  // ASSERT_TRUE returns from the function it stands in, so inside this lambda it ends the lambda
  // and not the test. That is also why the lambda must return void.
  auto press = [&] {
    if (c.key)
      ASSERT_TRUE(script.pressKey(c.key));
    else
      script.pressMouseButton(0);
  };
  auto release = [&] {
    if (c.key)
      ASSERT_TRUE(script.releaseKey(c.key));
    else
      script.releaseMouseButton(0);
  };
  press();
  input.beginFrame();
  EXPECT_EQ(button(c.button), c.maps ? kWentDown : kIdle);
  input.beginFrame();
  EXPECT_EQ(button(c.button), c.maps ? kHeld : kIdle);
  release();
  input.beginFrame();
  EXPECT_EQ(button(c.button), c.maps ? kWentUp : kIdle);
}

// Fire1 is tried with three inputs that drive it and two that do not. Joystick button 1 and space
// appear under other buttons as mapped, so their false rows show that the mappings are kept apart
// and not that the inputs are dead.
INSTANTIATE_TEST_SUITE_P(Buttons, InputButtonMappingTest,
                         ::testing::Values(ButtonCase{"Fire1", nullptr, true},
                                           ButtonCase{"Fire1", "joystick button 0", true},
                                           ButtonCase{"Fire1", "return", true},
                                           ButtonCase{"Fire1", "joystick button 1", false},
                                           ButtonCase{"Fire1", "space", false},
                                           ButtonCase{"Submit", "space", true},
                                           ButtonCase{"Submit", nullptr, false},
                                           ButtonCase{"Cancel", "escape", true},
                                           ButtonCase{"Cancel", "joystick button 1", true}),
                         buttonCaseName);

// Edges of a button come from its inputs one by one, while held is the union of them. Pressing the
// pad button while the mouse holds Fire1 gives a second down, and letting go of the mouse gives an
// up although the button is still held.
TEST_F(InputTest, ButtonStaysHeldWhileAnyOfItsInputsIsHeld) {
  script.pressMouseButton(0);
  input.beginFrame();
  script.pressKey(Key::JoystickButton0);
  input.beginFrame();
  EXPECT_EQ(button("Fire1"), (Edges{true, true, false}));
  script.releaseMouseButton(0);
  input.beginFrame();
  EXPECT_EQ(button("Fire1"), (Edges{true, false, true}));
  script.releaseKey(Key::JoystickButton0);
  input.beginFrame();
  EXPECT_EQ(button("Fire1"), kWentUp);
}

TEST_F(InputTest, KeyNamesRoundTripAndUnknownNamesHaveNoKey) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    // The cast relies on the key values running from 0 to kKeyCount - 1 without gaps.
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(keyFromName(keyName(k)), k) << keyName(k);
  }
  EXPECT_EQ(keyFromName("escape"), Key::Escape);
  EXPECT_EQ(keyFromName("joystick button 19"), Key::JoystickButton19);
  EXPECT_EQ(joystickButtonKey(7), Key::JoystickButton7);
  // Joystick buttons count from 0 to 19 but joystick axes from 1 to 20, so 20 is no button yet is
  // the last axis, and 0 is no axis. Names are matched with their case, which is why Escape finds
  // nothing.
  EXPECT_EQ(joystickButtonKey(20), std::nullopt);
  EXPECT_EQ(keyFromName("Escape"), std::nullopt);
  EXPECT_EQ(keyFromName("joystick button 20"), std::nullopt);
  EXPECT_EQ(joystickAxis(20), InputAxis::Axis20);
  EXPECT_EQ(joystickAxis(0), std::nullopt);
}

TEST_F(InputTest, MouseButtonsOutOfRangeReadFalseAndAreLoggedOnce) {
  LogCapture log;
  input.beginFrame();
  EXPECT_FALSE(input.mouseButtonHeld(3));
  EXPECT_FALSE(input.mouseButtonDown(3));
  EXPECT_FALSE(input.mouseButtonUp(-1));
  // Button 3 is asked for twice and reported once; -1 is a different number and gives the second
  // error.
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
}

// A slot number stays with its pad. Disconnecting slot 0 leaves an empty string there, so the
// second pad keeps index 1, and the next pad to connect fills slot 0 instead of growing the list.
TEST_F(InputTest, JoystickListKeepsDisconnectedSlotsAsEmptyNames) {
  input.beginFrame();
  EXPECT_TRUE(input.joystickNames().empty());

  EXPECT_EQ(script.connectJoystick("Zarvex Pad"), 0);
  EXPECT_EQ(script.connectJoystick("Generic X-Box pad"), 1);
  EXPECT_TRUE(input.joystickNames().empty()) << "the list changes at the next frame";
  input.beginFrame();
  EXPECT_EQ(std::vector<std::string>(input.joystickNames().begin(), input.joystickNames().end()),
            (std::vector<std::string>{"Zarvex Pad", "Generic X-Box pad"}));

  script.disconnectJoystick(0);
  input.beginFrame();
  EXPECT_EQ(std::vector<std::string>(input.joystickNames().begin(), input.joystickNames().end()),
            (std::vector<std::string>{"", "Generic X-Box pad"}));

  EXPECT_EQ(script.connectJoystick("Another pad"), 0) << "a new pad takes the empty slot";
  input.beginFrame();
  EXPECT_EQ(input.joystickNames()[0], "Another pad");
}

// The state of the new source at the switch is the baseline for later edges. Escape therefore
// reads held without a down, and its release afterwards still gives an up. The finger that was
// already down is left out of the touch list altogether.
TEST_F(InputTest, ReplacedSourceStartsFromItsCurrentState) {
  auto next = std::make_unique<ScriptedInputSource>();
  next->pressKey(Key::Escape);
  next->touchDown(0, {5.0f, 5.0f});
  // Taken before the move, because next is null afterwards and the input object owns the source
  // from then on.
  ScriptedInputSource* raw = next.get();
  input.setSource(std::move(next));
  EXPECT_EQ(input.scriptedSource(), raw);

  input.beginFrame();
  EXPECT_FALSE(input.keyDown(Key::Escape)) << "the press happened before the switch";
  EXPECT_TRUE(input.keyHeld(Key::Escape));
  EXPECT_EQ(input.touchCount(), 0) << "a finger already down is not a new touch";

  raw->releaseKey(Key::Escape);
  input.beginFrame();
  EXPECT_TRUE(input.keyUp(Key::Escape));
}

class InputTouchTest : public InputTest {
 protected:
  // Gathers the phases in listing order, so one comparison checks the number of touches, their
  // order and their phases.
  std::vector<TouchPhase> phases() const {
    std::vector<TouchPhase> out;
    for (const Touch& t : input.touches()) out.push_back(t.phase);
    return out;
  }
};

// Finger 2 is at list index 0: touch takes a position in the list, not a finger id. The movement
// is the difference from the frame before, here 130 - 100 and 190 - 200, giving (30, -10).
TEST_F(InputTouchTest, TouchGoesThroughItsPhasesWithMovement) {
  script.touchDown(2, {100.0f, 200.0f});
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 1);
  // A copy of the touch, which does not follow later frames and is therefore read again after the
  // move. The count is asserted first because the result is an optional that would be empty
  // without a touch.
  Touch t = *input.touch(0);
  EXPECT_EQ(t.fingerId, 2);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, glm::vec2(100.0f, 200.0f));
  EXPECT_EQ(t.deltaPosition, glm::vec2(0.0f));

  script.touchMove(2, {130.0f, 190.0f});
  input.beginFrame();
  t = *input.touch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.deltaPosition, glm::vec2(30.0f, -10.0f));

  // No script call comes before this frame, so the finger is down without movement.
  input.beginFrame();
  EXPECT_EQ(input.touch(0)->phase, TouchPhase::Stationary);

  script.touchUp(2);
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 1) << "an ended touch is listed in the frame that ends it";
  EXPECT_EQ(input.touch(0)->phase, TouchPhase::Ended);
  EXPECT_EQ(input.touch(0)->position, glm::vec2(130.0f, 190.0f));

  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

// Follows the same rule as a key tap: the lift waits a frame so that the touch is seen to begin
// before it ends.
TEST_F(InputTouchTest, TapBetweenTwoFramesBeginsThenEnds) {
  script.touchDown(0, {10.0f, 10.0f});
  script.touchUp(0);
  input.beginFrame();
  EXPECT_EQ(phases(), std::vector<TouchPhase>{TouchPhase::Began});
  input.beginFrame();
  EXPECT_EQ(phases(), std::vector<TouchPhase>{TouchPhase::Ended});
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
}

// A touch has a single phase per frame, so it cannot report end and begin together as a key does.
// The old touch ends at its own position (10, 10), and the new one at (50, 60) begins a frame
// later.
TEST_F(InputTouchTest, LiftAndTouchAgainBetweenFramesEndsThenBeginsAnew) {
  script.touchDown(0, {10.0f, 10.0f});
  input.beginFrame();
  script.touchUp(0);
  script.touchDown(0, {50.0f, 60.0f});
  input.beginFrame();
  ASSERT_EQ(phases(), std::vector<TouchPhase>{TouchPhase::Ended});
  EXPECT_EQ(input.touch(0)->position, glm::vec2(10.0f, 10.0f));
  input.beginFrame();
  ASSERT_EQ(phases(), std::vector<TouchPhase>{TouchPhase::Began});
  EXPECT_EQ(input.touch(0)->position, glm::vec2(50.0f, 60.0f));
}

TEST_F(InputTouchTest, CancelledTouchReadsCancelled) {
  script.touchDown(1, {1.0f, 1.0f});
  input.beginFrame();
  script.touchCancel(1);
  input.beginFrame();
  EXPECT_EQ(phases(), std::vector<TouchPhase>{TouchPhase::Cancelled});
}

// Finger 5 comes down first and stays first, although finger 1 has the lower id.
TEST_F(InputTouchTest, TouchesAreListedInTheOrderTheirFingersCameDown) {
  script.touchDown(5, {5.0f, 0.0f});
  input.beginFrame();
  script.touchDown(1, {1.0f, 0.0f});
  input.beginFrame();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.touch(0)->fingerId, 5);
  EXPECT_EQ(input.touch(1)->fingerId, 1);
  EXPECT_EQ(phases(), (std::vector<TouchPhase>{TouchPhase::Stationary, TouchPhase::Began}));

  // Index 2 is one past the two listed touches. It reads as no touch and logs one error.
  LogCapture log;
  EXPECT_EQ(input.touch(2), std::nullopt);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

// Mouse button 0 is held while at least one finger is down, so only the first finger down and the
// last finger up make an edge. Fire1 follows because mouse button 0 is one of its inputs.
TEST_F(InputTouchTest, PrimaryTouchDrivesMouseButtonZeroAndThePointer) {
  script.setMousePosition({1.0f, 2.0f});
  script.touchDown(0, {300.0f, 400.0f});
  input.beginFrame();
  EXPECT_EQ(mouse0(), kWentDown);
  EXPECT_EQ(button("Fire1"), kWentDown);
  EXPECT_EQ(input.mousePosition(), glm::vec2(300.0f, 400.0f));

  script.touchDown(1, {10.0f, 10.0f});
  input.beginFrame();
  EXPECT_EQ(mouse0(), kHeld) << "a second finger is no new press";

  script.touchUp(0);
  input.beginFrame();
  EXPECT_EQ(mouse0(), kHeld) << "held while any finger is down";
  script.touchUp(1);
  input.beginFrame();
  EXPECT_EQ(mouse0(), kWentUp);
  // The finger lifted last is still listed in the frame that ends it; one more frame is needed
  // before the list is empty and the scripted mouse position (1, 2) is read again.
  input.beginFrame();
  EXPECT_EQ(input.mousePosition(), glm::vec2(1.0f, 2.0f)) << "without touches the mouse shows";
}

TEST_F(InputTouchTest, TouchesLeaveTheMouseAloneWhenNotSimulatingIt) {
  input.setSimulateMouseWithTouches(false);
  script.touchDown(0, {300.0f, 400.0f});
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 1);
  EXPECT_EQ(mouse0(), kIdle);
  // The test sets no mouse position, so the pointer reads as zero and not as the finger's place.
  EXPECT_EQ(input.mousePosition(), glm::vec2(0.0f));
}

// Five calls, five errors: a move and a lift of a finger that is not down, a finger id equal to
// kMaxTouches, which is one too high, and two names that differ from the known ones by case.
TEST_F(InputTouchTest, ScriptMistakesAreLoggedAndChangeNothing) {
  LogCapture log;
  script.touchMove(0, {1.0f, 1.0f});
  script.touchUp(0);
  script.touchDown(kMaxTouches, {1.0f, 1.0f});
  EXPECT_FALSE(script.pressKey("Escape"));
  EXPECT_FALSE(script.setAxis("horizontal", 1.0f));
  input.beginFrame();
  EXPECT_EQ(input.touchCount(), 0);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 5u);
}

}  // namespace
}  // namespace engine
