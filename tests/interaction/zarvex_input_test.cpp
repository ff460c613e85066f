// The gamepad mapping: logical controls over device axes and buttons, the stored mapping, the
// scans the wizard uses, the maker's gamepad and the wizard's creation.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/log.h"
#include "interaction/joystick_setup.h"
#include "interaction/joystick_setup_parameters.h"
#include "tests/interaction/mapping_fixture.h"

namespace interaction_testing {
namespace {

using Axis = ZarvexInput::Axis;
using Button = ZarvexInput::Button;
using Zrv = ZarvexInput::ZrvJoystick;

// The key is the prefix followed by the gamepad's name, so with no gamepad connected the prefix is
// the whole key. Each gamepad thus keeps a mapping of its own.
TEST_F(MappingTest, DefaultMappingIsStoredUnderThePrefixAloneWithoutAGamepadAndUnderItsNameWithOne) {
  ZarvexInput::SaveJoystickPrefs(world());
  EXPECT_EQ(prefs().getString("ZRV_joystickPrefs_"), defaultMappingText());

  input().connectJoystick("Zarvex Pad 2");
  frame();
  EXPECT_EQ(ZarvexInput::currentJoystickName(world()), "Zarvex Pad 2");
  // Logical button 0 moves from device button 0 to 4, which makes the new text start with "4;1;"
  // and differ from the default.
  ZarvexInput::joystickButtons[0] = 4;
  ZarvexInput::SaveJoystickPrefs(world());
  EXPECT_EQ(prefs().getString("ZRV_joystickPrefs_Zarvex Pad 2").substr(0, 4), "4;1;");
  EXPECT_EQ(prefs().getString("ZRV_joystickPrefs_"), defaultMappingText()) << "the other gamepad's key stays";
}

TEST_F(MappingTest, SavedMappingLoadsBackWithItsFactorsTruncatedToWholeNumbers) {
  ZarvexInput::joystickButtons[3] = 11;
  ZarvexInput::joystickAxis[4] = 9;
  ZarvexInput::joystickAxisDir[4] = -1.0f;
  // This factor is -1 by default, so 1 has to survive the round trip to be seen after loading.
  ZarvexInput::joystickAxisDir[1] = 1.0f;
  ZarvexInput::joystickAxisDir[7] = -1.7f;
  ZarvexInput::SaveJoystickPrefs(world());
  const std::string stored = prefs().getString("ZRV_joystickPrefs_");
  std::vector<std::string> fields;
  // Counts the fields that a semicolon ends; the last one has its semicolon too, so the loop finds
  // them all.
  for (std::size_t from = 0, cut; (cut = stored.find(';', from)) != std::string::npos; from = cut + 1)
    fields.push_back(stored.substr(from, cut - from));
  // The text holds 20 buttons, then 20 axes, then 20 factors, so the factor of axis n is field 40
  // + n.
  ASSERT_EQ(fields.size(), 60u);
  EXPECT_EQ(fields[40 + 4], "-1");
  EXPECT_EQ(fields[40 + 7], "-1") << "truncated towards zero";

  // The tables are reset first, so the values checked below can only have come from the stored
  // text.
  ZarvexInput::restoreDefaults();
  EXPECT_TRUE(ZarvexInput::LoadJoystickPrefs(world()));
  EXPECT_EQ(ZarvexInput::joystickButtons[3], 11);
  EXPECT_EQ(ZarvexInput::joystickAxis[4], 9);
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[4], -1.0f);
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[1], 1.0f);
  // The -1.7 was already cut to -1 when it was saved; loading cannot bring the fraction back.
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[7], -1.0f);
}

TEST_F(MappingTest, ValueOfTwentyFiveFieldsUpdatesTheButtonsAndTheFirstFiveAxes) {
  std::string value;
  // The buttons are stored in reverse, 19 down to 0, so not one of them equals its default, which
  // is its own index.
  for (int i = 0; i < 20; ++i) value += std::to_string(19 - i) + ";";
  // Five more fields reach the axis table at indices 0 to 4; the text ends before the other axes
  // and the factors.
  value += "7;8;9;10;11;";
  ASSERT_TRUE(prefs().setString("ZRV_joystickPrefs_", value));
  EXPECT_TRUE(ZarvexInput::LoadJoystickPrefs(world()));
  EXPECT_EQ(ZarvexInput::joystickButtons[0], 19);
  EXPECT_EQ(ZarvexInput::joystickButtons[19], 0);
  // Index 5 is the first axis without a field and keeps its default, 6, since an axis defaults to
  // its index plus one.
  EXPECT_EQ((std::array{ZarvexInput::joystickAxis[0], ZarvexInput::joystickAxis[4], ZarvexInput::joystickAxis[5]}),
            (std::array{7, 11, 6}));
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[1], -1.0f) << "the factors keep theirs";
}

// Fields are applied one by one while they are read, so those before the bad one have already
// taken effect when the load gives up.
TEST_F(MappingTest, FieldThatIsNotANumberStopsTheLoadThereAndAnswersFalse) {
  ASSERT_TRUE(prefs().setString("ZRV_joystickPrefs_", "5;6;seven;8;"));
  engine::LogCapture log;
  EXPECT_FALSE(ZarvexInput::LoadJoystickPrefs(world()));
  EXPECT_EQ(ZarvexInput::joystickButtons[0], 5);
  EXPECT_EQ(ZarvexInput::joystickButtons[1], 6);
  EXPECT_EQ(ZarvexInput::joystickButtons[2], 2) << "from the bad field on the old values stay";
  // The fourth field, 8, is a good number but is not reached; the default 3 stays. The message
  // counts fields from 1, so index 2 is called field 3.
  EXPECT_EQ(ZarvexInput::joystickButtons[3], 3);
  EXPECT_EQ(log.lines(engine::LogLevel::Error),
            (std::vector<std::string>{"ZarvexInput.LoadJoystickPrefs: field 3 of \"ZRV_joystickPrefs_\" is "
                                      "not a number (\"seven\"); loading stopped there"}));
}

TEST_F(MappingTest, NoStoredMappingAnswersFalseAndKeepsTheTables) {
  // A value other than the default shows that a missing key neither loads anything nor resets the
  // tables.
  ZarvexInput::joystickAxis[2] = 17;
  EXPECT_FALSE(ZarvexInput::LoadJoystickPrefs(world()));
  EXPECT_EQ(ZarvexInput::joystickAxis[2], 17);
}

TEST_F(MappingTest, DefaultVertical1IsTheInvertedSecondAxisPlusTheGeneralVerticalAxis) {
  input().setAxis("Axis2", -1.0f);
  frame();
  // The factor of this axis is -1 by default, so a device value of -1 reads as 1.
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), Axis::Vertical1), 1.0f);
  input().pressKey(engine::Key::UpArrow);
  frame();
  // The arrow key adds 1 through the general vertical axis: 1 + 1 = 2.
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), Axis::Vertical1), 2.0f) << "not clamped";
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), Axis::Horizontal1), 0.0f);
  EXPECT_TRUE(ZarvexInput::GetJoystickAnyAxis(world()));
}

// Device axes are named from 1 while the answer counts from 0, so "Axis3" gives 2. An answer of -1
// means that no axis was far enough out.
struct ScanCase {
  const char* name;
  std::vector<std::pair<const char*, float>> axes;
  int answer;
};

class AxisScanTest : public MappingTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(AxisScanTest, FirstAxisBeyondHalfIsMappedWithFactorOne) {
  for (const auto& [name, value] : GetParam().axes) input().setAxis(name, value);
  frame();
  // The factor starts at -1 so that both outcomes show: a scan that finds an axis resets it to 1,
  // and one that finds none leaves it alone.
  ZarvexInput::joystickAxisDir[3] = -1.0f;
  EXPECT_EQ(ZarvexInput::ScanAndSetupAxis(world(), Axis::Horizontal2), GetParam().answer);
  if (GetParam().answer == -1) {
    EXPECT_EQ(ZarvexInput::joystickAxis[3], 4);
    EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[3], -1.0f);
    // A scan without a result must not write the stored mapping either.
    EXPECT_FALSE(prefs().hasKey("ZRV_joystickPrefs_"));
  } else {
    // The table holds the axis number counted from 1, one more than the answer: answer 2 is stored
    // as 3.
    EXPECT_EQ(ZarvexInput::joystickAxis[3], GetParam().answer + 1);
    EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[3], 1.0f);
    EXPECT_TRUE(prefs().hasKey("ZRV_joystickPrefs_"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deflections, AxisScanTest,
    ::testing::Values(ScanCase{"Nothing", {}, -1}, ScanCase{"ExactlyHalf", {{"Axis3", 0.5f}}, -1},
                      ScanCase{"JustBeyondHalf", {{"Axis3", 0.51f}}, 2},
                      ScanCase{"LowerNumberedOfTwoWins", {{"Axis5", 0.9f}, {"Axis2", -0.7f}}, 1},
                      ScanCase{"TwentiethAxis", {{"Axis20", -0.6f}}, 19}),
    [](const auto& info) { return std::string(info.param.name); });

// The direction asked for, the factor that should be stored and the value that the same push
// should then read.
struct DirectionCase {
  bool dirForward;
  float stored;
  float reads;
};

class AxisDirectionScanTest : public MappingTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(AxisDirectionScanTest, PresentPushReadsPositiveForwardAndNegativeBack) {
  input().setAxis("Axis2", -0.8f);
  frame();
  // The factor is chosen so that the push now held reads with the sign asked for. With the axis at
  // -0.8, forward stores -1 and reads 0.8, while back stores 1 and reads -0.8. The answer 1 is
  // "Axis2" counted from 0.
  EXPECT_EQ(ZarvexInput::ScanAndSetupAxisDir(world(), Axis::Vertical1, GetParam().dirForward), 1);
  EXPECT_EQ(ZarvexInput::joystickAxis[1], 2);
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[1], GetParam().stored);
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), Axis::Vertical1), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Directions, AxisDirectionScanTest,
                         ::testing::Values(DirectionCase{true, -1.0f, 0.8f}, DirectionCase{false, 1.0f, -0.8f}),
                         [](const auto& info) { return info.param.dirForward ? "Forward" : "Back"; });

TEST_F(MappingTest, ButtonScanTakesTheFirstHeldButtonAndStoresIt) {
  EXPECT_EQ(ZarvexInput::ScanAndSetupButton(world(), Button::X), -1);
  // The higher button is pressed first, so taking 7 shows that the scan goes by number and not by
  // the order of pressing.
  input().pressKey("joystick button 12");
  input().pressKey("joystick button 7");
  frame();
  EXPECT_EQ(ZarvexInput::ScanAndSetupButton(world(), Button::X), 7);
  EXPECT_EQ(ZarvexInput::joystickButtons[2], 7);
  // X is logical button 2, so its new number is the third field of the text.
  EXPECT_EQ(prefs().getString("ZRV_joystickPrefs_").substr(0, 6), "0;1;7;");
  EXPECT_TRUE(ZarvexInput::GetJoystickButton(world(), Button::X));
}

TEST_F(MappingTest, MouseButtonZeroCountsForAAndRightControlOnly) {
  input().pressMouseButton(0);
  frame();
  // Goes through each logical button, so a mouse click that leaked into another one would be
  // caught.
  for (int b = 0; b < ZarvexInput::kButtonCount; ++b) {
    const bool expected = b == 0 || b == 5;
    EXPECT_EQ(ZarvexInput::GetJoystickButtonDown(world(), static_cast<Button>(b)), expected) << b;
    EXPECT_EQ(ZarvexInput::GetJoystickButton(world(), static_cast<Button>(b)), expected) << b;
  }
  EXPECT_TRUE(ZarvexInput::GetJoystickAnyButtonDown(world()));
  input().releaseMouseButton(0);
  // The release is seen on the frame after it, and no button counts as newly pressed then.
  frame();
  EXPECT_TRUE(ZarvexInput::GetJoystickButtonUp(world(), Button::RightControl));
  EXPECT_FALSE(ZarvexInput::GetJoystickButtonUp(world(), Button::B));
  EXPECT_FALSE(ZarvexInput::GetJoystickAnyButtonDown(world()));
}

TEST_F(MappingTest, MakersGamepadButRightAndButDownAreTheSameButtonAndItsAxesAreNegated) {
  // One device button answers for both controls, so they cannot be told apart here.
  input().pressKey("joystick button 3");
  input().setAxis("Axis1", 0.25f);
  input().setAxis("Axis2", -0.5f);
  frame();
  EXPECT_TRUE(ZarvexInput::ZrvButton(world(), Zrv::ButRight));
  EXPECT_TRUE(ZarvexInput::ZrvButton(world(), Zrv::ButDown));
  EXPECT_TRUE(ZarvexInput::ZrvButtonDown(world(), Zrv::ButDown));
  EXPECT_FALSE(ZarvexInput::ZrvButton(world(), Zrv::ButLeft));
  EXPECT_FALSE(ZarvexInput::ZrvButton(world(), Zrv::Vertical)) << "an axis is no button";
  // A button asked for as an axis reads 1 while held and 0 otherwise.
  EXPECT_FLOAT_EQ(ZarvexInput::ZrvAxis(world(), Zrv::ButRight), 1.0f);
  EXPECT_FLOAT_EQ(ZarvexInput::ZrvAxis(world(), Zrv::ButPower), 0.0f);
  // The vertical control reads device axis 1 and the horizontal one axis 2, each with its sign
  // turned: 0.25 becomes -0.25 and -0.5 becomes 0.5.
  EXPECT_FLOAT_EQ(ZarvexInput::ZrvAxis(world(), Zrv::Vertical), -0.25f);
  EXPECT_FLOAT_EQ(ZarvexInput::ZrvAxis(world(), Zrv::Horizontal), 0.5f);
  // A value outside the enumeration reads 0.
  EXPECT_FLOAT_EQ(ZarvexInput::ZrvAxis(world(), static_cast<Zrv>(9)), 0.0f);
}

TEST_F(MappingTest, LogicalIndexOutsideItsEnumerationIsRefusedWithAnErrorAndChangesNothing) {
  // An axis and a button are really in use, so the zero and the false below come from the refusal
  // and not from idle input.
  input().setAxis("Axis1", 1.0f);
  input().pressKey("joystick button 1");
  frame();
  engine::LogCapture log;
  // 20 is the first index past the range 0 to 19; the calls below also try negative ones.
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), static_cast<Axis>(20)), 0.0f);
  EXPECT_FALSE(ZarvexInput::GetJoystickButton(world(), static_cast<Button>(-1)));
  EXPECT_EQ(ZarvexInput::ScanAndSetupAxis(world(), static_cast<Axis>(25)), -1);
  EXPECT_EQ(ZarvexInput::ScanAndSetupAxisDir(world(), static_cast<Axis>(-3), true), -1);
  EXPECT_EQ(ZarvexInput::ScanAndSetupButton(world(), static_cast<Button>(20)), -1);
  // One error for each of the five calls, and no scan has stored a mapping.
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 5u);
  EXPECT_EQ(log.lines(engine::LogLevel::Error)[0],
            "ZarvexInput.GetJoystickAxis: 20 is not a logical axis (0 .. 19); nothing is read or changed");
  EXPECT_FALSE(prefs().hasKey("ZRV_joystickPrefs_"));
}

TEST_F(MappingTest, WizardIsMadeOnceUntilItHasRemovedItself) {
  EXPECT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  ASSERT_TRUE(ZarvexInput::joystickSetupGO);
  // While the static reference still points to a live wizard, a second request is refused and the
  // scene keeps one.
  EXPECT_FALSE(ZarvexInput::InitializeJoystickSetup(world()));
  EXPECT_EQ(world().findAll<JoystickSetup>(engine::Inactive::Include).size(), 1u);

  ZarvexInput::joystickSetupGO->StartSetup();  // no steps: it goes at once
  frame();
  // The reference empties itself when the wizard is destroyed, and this is what allows the next
  // one to be made.
  EXPECT_FALSE(ZarvexInput::joystickSetupGO);
  EXPECT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  EXPECT_EQ(world().findAll<JoystickSetup>(engine::Inactive::Include).size(), 1u);
}

TEST_F(MappingTest, MissingWizardTemplateMakesNoWizardAndAnswersFalse) {
  // With the template gone there is nothing to instantiate; the reference has to stay empty, and a
  // single error reports it.
  world().resources().remove(kJoystickSetupResource);
  engine::LogCapture log;
  EXPECT_FALSE(ZarvexInput::InitializeJoystickSetup(world()));
  EXPECT_FALSE(ZarvexInput::joystickSetupGO);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

TEST_F(MappingTest, EnabledSetupParametersBecomeWizardStepsInOrder) {
  auto pad = engine::render::Texture2D::create(2, 2);
  auto& parameters = world().createObject("Parameters").addComponent<JoystickSetupParameters>();
  using Control = ZarvexInput::Control;
  // The fourth entry has a check kind outside the three used by the others, so it is dropped and
  // five entries give four steps.
  parameters.controlsToSetup = {
      {Control::Vertical1, CheckDirection::CheckForward, nullptr, "forward"},
      {Control::RightControl, CheckDirection::Disable, pad, "right control"},
      {Control::Scroll, CheckDirection::Disable, nullptr, "scroll"},
      {Control::Horizontal1, static_cast<CheckDirection>(3), nullptr, "no such kind"},
      {Control::Horizontal2, CheckDirection::CheckBack, nullptr, "back"},
  };
  ASSERT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  const JoystickSetup& wizard = *ZarvexInput::joystickSetupGO;
  // The step kinds as the wizard stores them: 2 for an axis pushed forward, 1 for a button, 0 for
  // an axis in either direction and 3 for an axis pulled back.
  EXPECT_EQ(wizard.typeOfControl, (std::vector<std::int32_t>{2, 1, 0, 3}));
  // Each number is an index in the table of its own kind: 5 is a logical button, while 1, 2 and 3
  // are logical axes.
  EXPECT_EQ(wizard.controlNumToSetup, (std::vector<std::int32_t>{1, 5, 2, 3}));
  EXPECT_EQ(wizard.controlDescription,
            (std::vector<std::string>{"forward", "right control", "scroll", "back"}));
  ASSERT_EQ(wizard.textures.size(), 4u);
  // An entry without a picture of its own gets the wizard's general one for moving the stick; the
  // button step keeps the picture it was given.
  EXPECT_EQ(wizard.textures[0], wizard.moveJoysctickTex);
  EXPECT_EQ(wizard.textures[1], pad);
  EXPECT_NE(wizard.moveJoysctickTex, nullptr);

  // The first wizard has to be gone before another can be made, and the frame lets its destruction
  // take effect.
  world().destroy(ZarvexInput::joystickSetupGO->object());
  frame();
  parameters.setEnabled(false);
  ASSERT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  EXPECT_EQ(ZarvexInput::joystickSetupGO->stepCount(), 0u) << "disabled parameters add nothing";
}

}  // namespace
}  // namespace interaction_testing
