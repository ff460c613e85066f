// The setup wizard driven by scripted gamepad input: steps caught one after another, the
// confirmation second, the stored mapping, and the wizard's end.

#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "interaction/joystick_setup.h"
#include "interaction/joystick_setup_demo.h"
#include "interaction/joystick_setup_parameters.h"
#include "tests/interaction/mapping_fixture.h"

namespace interaction_testing {
namespace {

using Axis = ZarvexInput::Axis;
using Button = ZarvexInput::Button;

// The wizard is driven through a scripted gamepad, and the tests read back the mapping tables, the
// wizard's display and the stored preferences. A step waits for input, writes what it catches to
// ZarvexInput's tables at once, and shows its check mark for a second before the next step begins;
// after the last one the mapping is stored and the wizard is destroyed. The tests reach the wizard
// through ZarvexInput::joystickSetupGO, which turns false when it goes, so wizard() may be called
// only while that reference holds. The pad is connected before any wizard starts, because its name
// forms part of the preference key.
class WizardTest : public MappingTest {
 protected:
  WizardTest() {
    input().connectJoystick("Test Pad");
    demo_ = &world().createObject("Demo").addComponent<JoystickSetupDemo>();
    frame();
  }

  JoystickSetupDemo& demo() { return *demo_; }
  JoystickSetup& wizard() { return *ZarvexInput::joystickSetupGO; }
  bool canvasShown() { return wizard().object().getComponent<engine::ui::Canvas>()->enabled(); }
  float checkMarkAlpha() { return wizard().checkMark->color.a; }
  std::string description() { return wizard().desc->text(); }

  // Frames until the wizard leaves the step it is on, at most `seconds`; the time it took.
  double framesUntilNextStep(double seconds) {
    const std::int32_t step = wizard().currentControl;
    const double start = world().time().time();
    // The wizard may vanish while the loop runs, so the reference is tested before it is used. At
    // 60 frames a second a limit of 1 s allows 60 frames.
    for (int i = 0; i < static_cast<int>(seconds * 60.0) && ZarvexInput::joystickSetupGO &&
                    wizard().currentControl == step;
         ++i)
      frame();
    // Reaching the limit is not reported: the whole limit comes back, and the caller's comparison
    // has to fail on it.
    return world().time().time() - start;
  }

 private:
  JoystickSetupDemo* demo_ = nullptr;
};

TEST_F(WizardTest, ScriptedStepsAreCaughtConfirmedForASecondStoredUnderTheGamepadsNameAndTheWizardGoes) {
  // Steps a scene asked for are cleared by the scripted set-up.
  world().createObject("Parameters").addComponent<JoystickSetupParameters>().controlsToSetup = {
      {ZarvexInput::Control::B, CheckDirection::Disable, nullptr, "scene step"}};
  demo().SetupJoystickScripted();
  ASSERT_TRUE(ZarvexInput::joystickSetupGO);
  // Three, not four: the step placed in the scene has been dropped.
  EXPECT_EQ(wizard().stepCount(), 3u);
  EXPECT_TRUE(canvasShown());
  EXPECT_EQ(wizard().title->text(), "Setup joystick input");
  EXPECT_EQ(description(), "FORWARD\nChoose joystick axis to move forward");
  EXPECT_EQ(wizard().picture->texture, wizard().moveJoysctickTex);
  EXPECT_FLOAT_EQ(checkMarkAlpha(), 0.0f);

  run(0.5);
  EXPECT_EQ(wizard().currentControl, 0) << "nothing moved: the wizard waits";

  // Forward on this pad is axis 3 going negative.
  input().setAxis("Axis3", -0.9f);
  frame();
  EXPECT_FALSE(wizard().scanning);
  EXPECT_FLOAT_EQ(checkMarkAlpha(), 1.0f);
  EXPECT_EQ(ZarvexInput::joystickAxis[1], 3);
  // The caught direction is stored with the axis, so a push to -0.9 reads as +0.9 forward.
  EXPECT_FLOAT_EQ(ZarvexInput::GetJoystickAxis(world(), Axis::Vertical1), 0.9f);
  input().setAxis("Axis3", 0.0f);

  // During the confirmation nothing is scanned.
  input().setAxis("Axis5", 0.8f);
  input().pressKey("joystick button 9");
  run(0.5);
  EXPECT_EQ(wizard().currentControl, 0);
  EXPECT_FLOAT_EQ(checkMarkAlpha(), 1.0f);
  // Axis 1 and button 0 are the defaults, so neither the push on axis 5 nor button 9 was taken.
  EXPECT_EQ(ZarvexInput::joystickAxis[0], 1);
  EXPECT_EQ(ZarvexInput::joystickButtons[0], 0);
  // Both inputs are let go before the second is over, or the next step would find axis 5 already
  // pushed and catch it.
  input().setAxis("Axis5", 0.0f);
  input().releaseKey("joystick button 9");
  // Half of the confirmation second has already run, so about 0.5 s remains, give or take a frame
  // and a half.
  EXPECT_NEAR(framesUntilNextStep(1.0), 0.5, 1.5 / 60.0) << "the next step one second after the catch";
  EXPECT_EQ(wizard().currentControl, 1);
  EXPECT_EQ(description(), "RIGHT\nChose joystick axis to move right");
  EXPECT_FLOAT_EQ(checkMarkAlpha(), 0.0f);
  EXPECT_TRUE(wizard().scanning);

  input().setAxis("Axis4", 0.7f);
  frame();
  EXPECT_EQ(ZarvexInput::joystickAxis[0], 4);
  EXPECT_FLOAT_EQ(ZarvexInput::joystickAxisDir[0], 1.0f);
  input().setAxis("Axis4", 0.0f);
  EXPECT_NEAR(framesUntilNextStep(2.0), 1.0, 1.5 / 60.0);
  EXPECT_EQ(description(), "Chose button for fire");
  EXPECT_EQ(wizard().picture->texture, wizard().pressKeyTex);

  input().pressKey("joystick button 6");
  frame();
  EXPECT_EQ(ZarvexInput::joystickButtons[0], 6);
  // Watches the object itself, since wizard() cannot be called once the wizard is gone.
  engine::Ref<engine::Object> wizardObject(wizard().object());
  run(0.9);
  EXPECT_TRUE(wizardObject) << "still confirming";
  run(0.2);
  EXPECT_FALSE(wizardObject) << "gone after the last step";
  EXPECT_FALSE(ZarvexInput::joystickSetupGO);
  EXPECT_EQ(prefs().getString("ZRV_joystickPrefs_Test Pad"), ZarvexInput::mappingText());
  // No mapping was stored under an empty gamepad name.
  EXPECT_FALSE(prefs().hasKey("ZRV_joystickPrefs_"));
  // Button 6 is still held down and now stands for A, so the new mapping works without a restart.
  EXPECT_TRUE(ZarvexInput::GetJoystickButton(world(), Button::A));
}

TEST_F(WizardTest, SetupFromSceneParametersStartsOnTheirFirstStepAndNothingWhileAWizardExists) {
  world().createObject("Parameters").addComponent<JoystickSetupParameters>().controlsToSetup = {
      {ZarvexInput::Control::RightControl, CheckDirection::Disable, nullptr, "right control"}};
  demo().SetupJoystick();
  ASSERT_TRUE(ZarvexInput::joystickSetupGO);
  // A copy taken now, to show later that the second request left the same wizard in place.
  engine::Ref<JoystickSetup> first = ZarvexInput::joystickSetupGO;
  EXPECT_EQ(description(), "right control");
  // The step brings no picture of its own, so the wizard shows its standard one for buttons.
  EXPECT_EQ(wizard().picture->texture, wizard().pressKeyTex);
  demo().SetupJoystickScripted();
  EXPECT_EQ(ZarvexInput::joystickSetupGO, first);
  // The scripted set-up would have made three steps; the running wizard keeps its one.
  EXPECT_EQ(wizard().stepCount(), 1u);

  input().pressKey("joystick button 13");
  frame();
  EXPECT_EQ(ZarvexInput::joystickButtons[5], 13);
}

TEST_F(WizardTest, WizardWithoutStepsShowsNothingAndRemovesItself) {
  engine::LogCapture log;
  demo().SetupJoystick();
  ASSERT_TRUE(ZarvexInput::joystickSetupGO);
  EXPECT_FALSE(canvasShown());
  EXPECT_FALSE(wizard().scanning);
  EXPECT_TRUE(log.contains("JoystickSetup: no controls to set up; the wizard closes"));
  // The wizard still exists when SetupJoystick returns, which is why it can be inspected above; it
  // goes during this frame.
  frame();
  EXPECT_FALSE(ZarvexInput::joystickSetupGO);
}

TEST_F(WizardTest, StepOfAnUnknownKindScansNothingAndTheWizardStaysOnIt) {
  ASSERT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  wizard().SetControl(Axis::Scroll, "scroll", nullptr);
  // Overwritten after SetControl has filled it in and before the set-up starts, so the wizard
  // meets a kind that is neither axis nor button.
  wizard().typeOfControl[0] = 7;
  wizard().StartSetup();
  input().setAxis("Axis1", 1.0f);
  // An axis and a button are both active, so either sort of scan would have caught something.
  input().pressKey("joystick button 0");
  run(1.0);
  EXPECT_EQ(wizard().currentControl, 0);
  EXPECT_TRUE(wizard().scanning);
  EXPECT_FALSE(prefs().hasKey("ZRV_joystickPrefs_Test Pad"));
}

TEST_F(WizardTest, ControlOutsideTheEnumerationsAddsNoStep) {
  ASSERT_TRUE(ZarvexInput::InitializeJoystickSetup(world()));
  engine::LogCapture log;
  // The stored mapping has twenty buttons, 0 to 19, so 20 is the first index past them; -1 below
  // tests the lower end. Each call logs one error and leaves the step list empty.
  wizard().SetControl(static_cast<Button>(20), "none", nullptr);
  wizard().SetControl(static_cast<Axis>(-1), true, "none", nullptr);
  EXPECT_EQ(wizard().stepCount(), 0u);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 2u);
}

}  // namespace
}  // namespace interaction_testing
