// The controls: toggles, sliders, input fields, their listeners, and interactability.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ControlsTest = UiTest;

// One row of the toggle tests: the state before the change, the state asked for, and the values a
// listener must have heard, which is an empty list when nothing changes.
struct ToggleCase {
  const char* name;
  bool start;
  bool set;
  std::vector<bool> heard;
};

class ToggleFromCodeTest : public UiTest, public ::testing::WithParamInterface<ToggleCase> {};

// Runs once per row. The listener's record, the toggle's state and the checkmark's alpha are
// checked together, because a change from code has to keep all three in step.
TEST_P(ToggleFromCodeTest, SettingAToggleFromCodeNotifiesAsAUserChangeWould) {
  const ToggleCase& c = GetParam();
  Object& o = world().createObject("Toggle");
  Toggle& toggle = o.addComponent<Toggle>();
  Image& mark = *element(o, "Checkmark", {0.0f, 0.0f}, {1.0f, 1.0f}).getComponent<Image>();
  toggle.setGraphic(&mark);
  // The starting state goes in silently and before the listener is added, so the record holds
  // nothing but what setIsOn itself causes.
  toggle.setIsOnWithoutNotify(c.start);
  std::vector<bool> heard;
  toggle.onValueChanged.addListener([&](bool on) { heard.push_back(on); });
  toggle.setIsOn(c.set);
  EXPECT_EQ(heard, c.heard);
  EXPECT_EQ(toggle.isOn(), c.set);
  // The graphic is checked in the unchanged rows too: OnToOn must still show alpha 1 and OffToOff
  // alpha 0.
  EXPECT_EQ(mark.displayAlpha(), c.set ? 1.0f : 0.0f);
}

// All four pairs of start and target state. The two rows that ask for the present state expect
// silence, so setIsOn has to compare before it notifies.
INSTANTIATE_TEST_SUITE_P(Changes, ToggleFromCodeTest,
                         ::testing::Values(ToggleCase{"OffToOn", false, true, {true}},
                                           ToggleCase{"OnToOff", true, false, {false}},
                                           ToggleCase{"OnToOn", true, true, {}},
                                           ToggleCase{"OffToOff", false, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards the path with a null graphic and an empty listener list, which setIsOn has to pass
// through without touching either.
TEST_F(ControlsTest, AToggleWithoutListenersOrGraphicJustChanges) {
  Toggle& toggle = world().createObject("Bare").addComponent<Toggle>();
  toggle.setIsOn(true);
  EXPECT_TRUE(toggle.isOn());
}

// Scene content binds controls to handlers of its own components this way.
struct Handler final : ComponentBase<Handler> {
  std::vector<bool> heard;
  void OnChanged(bool on) { heard.push_back(on); }
};

// A persistent listener is stored as a component plus a member function, so instantiating can
// point it at the matching component of the copy. A lambda offers nothing to redirect and is not
// carried over. Switching the copy on therefore reaches the copy's Handler, while the template's
// Handler and the runtime counter stay untouched.
TEST_F(ControlsTest, PersistentListenersFollowACopyAndRuntimeOnesStayBehind) {
  auto templ = Object::makeTemplate("Row");
  Handler& original = templ->addComponent<Handler>();
  Toggle& toggle = templ->addComponent<Toggle>();
  toggle.onValueChanged.addPersistentListener(original, &Handler::OnChanged);
  int runtimeCalls = 0;
  toggle.onValueChanged.addListener([&](bool) { ++runtimeCalls; });

  Object& copy = world().instantiate(*templ);
  copy.getComponent<Toggle>()->setIsOn(true);
  EXPECT_THAT(copy.getComponent<Handler>()->heard, ElementsAre(true));
  EXPECT_THAT(original.heard, IsEmpty());
  EXPECT_EQ(runtimeCalls, 0);
}

// The throwing listener is added first, so the count reaches 1 only if the event catches the
// exception for that listener and goes on to the next one. The failure leaves one error line.
TEST_F(ControlsTest, AFailingListenerIsLoggedAndTheOthersStillHear) {
  Button& button = world().createObject("Button").addComponent<Button>();
  int calls = 0;
  button.onClick.addListener([] { throw std::runtime_error("listener broke"); });
  button.onClick.addListener([&] { ++calls; });
  LogCapture log;
  button.press();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);
}

TEST_F(ControlsTest, AListenerRemovedWhileTheEventRunsIsNotCalledAgain) {
  Button& button = world().createObject("Button").addComponent<Button>();
  std::vector<int> calls;
  // Declared ahead of the first listener, which captures it by reference, and filled in below once
  // the second listener has an id. The first listener reads it when the event runs, by which time
  // it is set.
  Listeners<>::Id second = 0;
  button.onClick.addListener([&] {
    calls.push_back(1);
    button.onClick.removeListener(second);
  });
  second = button.onClick.addListener([&] { calls.push_back(2); });
  button.press();
  // On this press the first listener removes an id that is already gone, which has to do no harm.
  // The second listener was removed during the first press before its turn came, so the calls are
  // 1, 1.
  button.press();
  EXPECT_THAT(calls, ElementsAre(1, 1));
}

// The group sits on the panel, not on the button, so the button has to look up its ancestors. The
// flag is changed between two identical clicks, which shows that it is read at the time of the
// click and not stored when the button is created.
TEST_F(ControlsTest, ControlsBelowANonInteractableGroupIgnoreClicks) {
  Canvas& canvas = overlayCanvas("Menu");
  Object& panel = element(canvas, "Panel", {0.0f, 0.0f}, {400.0f, 400.0f});
  CanvasGroup& group = panel.addComponent<CanvasGroup>();
  Object& face = element(panel, "Face", {0.0f, 0.0f}, {100.0f, 100.0f});
  Button& button = face.addComponent<Button>();
  int clicks = 0;
  button.onClick.addListener([&] { ++clicks; });
  group.interactable = false;
  EXPECT_FALSE(button.isInteractable());
  clickAt(screenCentre());
  EXPECT_EQ(clicks, 0);
  group.interactable = true;
  clickAt(screenCentre());
  EXPECT_EQ(clicks, 1);
}

class SliderTest : public UiTest {
 protected:
  // Slider > Background; Slider > Fill Area > Fill; Slider > Handle Slide Area > Handle.
  Slider& makeSlider(Canvas& canvas) {
    Object& o = canvas.object().addChild("Slider");
    o.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {400.0f, 40.0f});
    Slider& slider = o.addComponent<Slider>();
    element(o, "Background", {0.0f, 0.0f}, {400.0f, 40.0f});
    Object& fillArea = o.addChild("Fill Area");
    fillArea.addComponent<RectTransform>().stretchToParent();
    Object& fill = element(fillArea, "Fill", {0.0f, 0.0f}, {0.0f, 0.0f});
    fill.getComponent<RectTransform>()->stretchToParent();
    Object& handleArea = o.addChild("Handle Slide Area");
    handleArea.addComponent<RectTransform>().stretchToParent();
    Object& handle = element(handleArea, "Handle", {0.0f, 0.0f}, {20.0f, 0.0f});
    handle.getComponent<RectTransform>()->setSizeDelta({20.0f, 0.0f});
    // The fill is wired by hand but the handle is not. The slider has to find the handle itself,
    // by its object name.
    slider.fillRect = fill.getComponent<RectTransform>();
    return slider;
  }
};

// 3.0 is clamped to 1.0 before listeners hear it, so the following setValue(1.0) changes nothing
// and stays silent: two notifications for three calls.
TEST_F(SliderTest, TheValueIsClampedAndShownByTheFillAndTheHandleNamedHandle) {
  Slider& slider = makeSlider(overlayCanvas("Menu"));
  std::vector<float> heard;
  slider.onValueChanged.addListener([&](float v) { heard.push_back(v); });
  slider.setValue(0.25f);
  slider.setValue(3.0f);
  slider.setValue(1.0f);
  EXPECT_THAT(heard, ElementsAre(0.25f, 1.0f));
  slider.setValue(0.25f);
  ASSERT_NE(slider.handle(), nullptr);
  EXPECT_EQ(slider.handle()->object().name(), "Handle");
  EXPECT_EQ(slider.handle()->anchorMin().x, 0.25f);
  // The fill stretches from the left edge to its right anchor, so a value of 0.25 on a slider 400
  // wide gives a fill 100 wide.
  EXPECT_EQ(slider.fillRect->anchorMax().x, 0.25f);
  EXPECT_NEAR(slider.fillRect->rect().width, 100.0f, 1e-3f);

  LogCapture log;
  // NaN compares false with everything, so an ordinary range check would not stop it. It has to be
  // refused explicitly, keeping the old value and logging one error.
  slider.setValue(std::nanf(""));
  EXPECT_EQ(slider.value(), 0.25f);
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);
}

TEST_F(SliderTest, APressOnTheSliderMovesTheValueToThePressedPoint) {
  Slider& slider = makeSlider(overlayCanvas("Menu"));
  slider.setRange(0.0f, 10.0f);
  slider.setWholeNumbers(true);
  // The slider spans x 200 .. 600 on the screen; 75 % of the way is x = 500.
  clickAt({500.0f, 300.0f});
  EXPECT_EQ(slider.value(), 8.0f) << "7.5 rounded";
  input().setMousePosition({300.0f, 300.0f});
  input().pressMouseButton(0);
  // This frame lets the press at x = 300 register before the pointer moves. The button then stays
  // down, so the next frame is a drag and not a new press.
  world().runFrame();
  input().setMousePosition({220.0f, 300.0f});
  world().runFrame();
  // (220 - 200) / 400 is 0.05, or 0.5 on the range 0 to 10. It must become 1, so halves round up
  // here and not to the nearest even number.
  EXPECT_EQ(slider.value(), 1.0f) << "dragged to 5 %, rounded";
}

class InputFieldTest : public UiTest {
 protected:
  InputField& makeField(Canvas& canvas, Vec2 at) {
    Object& o = element(canvas, "Field", at, {300.0f, 50.0f});
    InputField& field = o.addComponent<InputField>();
    Object& label = o.addChild("Text");
    label.addComponent<RectTransform>().stretchToParent();
    field.textComponent = &label.addComponent<Text>();
    // The placeholder covers the whole field and is a later child than the text, so a click lands
    // on it and has to bubble up to the field.
    Object& hint = element(o, "Placeholder", {0.0f, 0.0f}, {300.0f, 50.0f});
    field.placeholder = hint.getComponent<Image>();
    return field;
  }
  // Each key gets a frame of its own, so the field handles the keys one after another in the order
  // given. A key held by the caller, such as shift, stays down throughout.
  void type(std::initializer_list<Key> keys) {
    for (Key k : keys) {
      input().tapKey(k);
      world().runFrame();
    }
  }
};

TEST_F(InputFieldTest, ClickingAwayEndsTheEditWithTheTypedText) {
  Canvas& canvas = overlayCanvas("Form");
  InputField& field = makeField(canvas, {0.0f, 100.0f});
  std::vector<std::string> edits;
  std::vector<std::string> ended;
  field.onValueChanged.addListener([&](const std::string& t) { edits.push_back(t); });
  field.onEndEdit.addListener([&](const std::string& t) { ended.push_back(t); });

  // The field's centre is 100 above the screen centre (400, 300), so this click hits it and gives
  // it the focus.
  clickAt({400.0f, 400.0f});
  ASSERT_TRUE(field.isFocused());
  input().pressKey(Key::LeftShift);
  type({Key::M});
  input().releaseKey(Key::LeftShift);
  type({Key::A, Key::Alpha1, Key::Backspace, Key::X});
  // Inserted text counts as one edit however long it is, whereas each typed key, Backspace
  // included, is reported separately.
  field.insertText("@zarvex.com");
  EXPECT_THAT(edits, ElementsAre("M", "Ma", "Ma1", "Ma", "Max", "Max@zarvex.com"));
  EXPECT_EQ(field.textComponent->text(), "Max@zarvex.com");
  EXPECT_FALSE(field.placeholder->enabled());
  EXPECT_THAT(ended, IsEmpty());

  // The field spans x 250 to 550 and y 375 to 425, so this point is well outside. Losing the focus
  // is what fires onEndEdit, once and with the final text.
  clickAt({20.0f, 20.0f});
  EXPECT_FALSE(field.isFocused());
  EXPECT_THAT(ended, ElementsAre("Max@zarvex.com"));
  type({Key::B});
  EXPECT_EQ(field.text(), "Max@zarvex.com") << "typing goes nowhere once the edit ended";
}

TEST_F(InputFieldTest, ReturnEndsTheEditAndAPasswordShowsAsAsterisks) {
  Canvas& canvas = overlayCanvas("Form");
  InputField& field = makeField(canvas, {0.0f, 0.0f});
  field.contentType = ContentType::Password;
  field.characterLimit = 4;
  std::vector<std::string> ended;
  field.onEndEdit.addListener([&](const std::string& t) { ended.push_back(t); });
  clickAt(screenCentre());
  // Six characters in seven bytes, as the accented letter takes two in UTF-8. The limit of 4 cuts
  // the insertion short instead of refusing it.
  field.insertText("s3cr\xC3\xA9t");
  EXPECT_EQ(field.text(), "s3cr") << "four characters at most";
  field.deleteBackward();
  field.insertText("\xC3\xA9");
  // Four characters but five bytes: the limit, and the asterisks below, count characters and not
  // bytes. The mask is confined to the text component; text() and onEndEdit keep the real content.
  EXPECT_EQ(field.text(), "s3c\xC3\xA9");
  EXPECT_EQ(field.textComponent->text(), "****");
  type({Key::Return});
  EXPECT_THAT(ended, ElementsAre("s3c\xC3\xA9"));
  EXPECT_FALSE(field.isFocused());
}

}  // namespace
}  // namespace engine::ui::test
