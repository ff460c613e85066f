// The gaze module on a stepped clock: dwell clicks with the ring and its pause, hover, the
// pointer, the submit button, the ring and pointer a canvas already has, and the switch with the
// standard input module.

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/canvas_group.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/touch_input_module.h"
#include "tests/interaction/gaze_fixture.h"

namespace interaction_testing {
namespace {

using engine::Vec2;

// Records the real time of every click into `clicks`, which must outlive the test's frames.
void recordClicks(engine::ui::Button& button, std::vector<double>& clicks, const engine::World& world) {
  // The time is taken inside the click itself, so tests can compare it exactly with a frame's
  // time.
  button.onClick.addListener([&clicks, &world] { clicks.push_back(world.time().realtimeSinceStartup()); });
}

// Counted from the start of the dwell, the first click falls at 2 + 1/64 s and the second at 10 +
// 2/64 s: six seconds of pause, two of dwell and one more frame. The loop's 10.5 s therefore
// covers two clicks and ends long before a third.
TEST_F(GazeTest, RestingGazeClicksJustAfterTheDwellTimeThenPausesSixSecondsAndClicksAgainEightSecondsLater) {
  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  lookAt(Vec2(0.0f));

  frame();
  const double start = gaze().lookTimer;
  ASSERT_DOUBLE_EQ(start, now()) << "the dwell starts in the first pass on the button";
  EXPECT_FALSE(ringShown()) << "no ring in the dwell's first frame";
  frame();
  ASSERT_TRUE(ringShown()) << "the ring shows from the second frame";
  EXPECT_FLOAT_EQ(gaze().circleProgressBar->fillAmount(), 0.0f);

  std::vector<std::pair<double, bool>> ring;
  while (now() < start + 10.5) {
    frame();
    ring.emplace_back(now(), ringShown());
    // Comparing doubles for equality works here because 64 steps of 1/64 s add up to exactly one
    // second. One second of a two-second dwell fills half the ring.
    if (now() == start + 1.0) {
      EXPECT_FLOAT_EQ(gaze().circleProgressBar->fillAmount(), 0.5f);
    }
  }
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_DOUBLE_EQ(clicks[0], start + 2.0 + kFrame) << "strictly more than 2 s";
  EXPECT_DOUBLE_EQ(clicks[1], clicks[0] + 8.0 + kFrame);
  for (const auto& [time, shown] : ring) {
    // Both ends belong to the pause: the ring is already gone in the click's own frame and still
    // hidden at exactly 6 s.
    if (time >= clicks[0] && time <= clicks[0] + 6.0) {
      EXPECT_FALSE(shown) << "ring at " << time - clicks[0] << " s after the click";
    } else if (time > clicks[0] + 6.0 && time < clicks[1]) {
      EXPECT_TRUE(shown) << "no ring at " << time - clicks[0] << " s after the click";
    }
  }
}

// Left covers x from -175 to -25 and Right from 25 to 175, so the gaze jumps straight from one
// control to the other without resting on both.
TEST_F(GazeTest, MovingToAnotherButtonHidesTheRingAtOnceAndRestartsTheDwell) {
  auto& left = makeButton(menu(), "Left", {-100.0f, 0.0f}, {150.0f, 100.0f}, "L");
  auto& right = makeButton(menu(), "Right", {100.0f, 0.0f}, {150.0f, 100.0f}, "R");
  std::vector<double> leftClicks;
  recordClicks(left, leftClicks, world());
  std::vector<double> rightClicks;
  recordClicks(right, rightClicks, world());
  lookAt({-100.0f, 0.0f});
  // Three quarters of the dwell: the ring is up, but Left has not been clicked yet.
  run(1.5);
  ASSERT_TRUE(ringShown());

  lookAt({100.0f, 0.0f});
  frame();
  const double moved = now();
  EXPECT_FALSE(ringShown()) << "the ring goes in the frame the gaze moves";
  // The timer starts from the first frame on Right, so the 1.5 s spent on Left do not count
  // towards its click.
  EXPECT_DOUBLE_EQ(gaze().lookTimer, moved);
  run(2.5);
  EXPECT_TRUE(leftClicks.empty());
  ASSERT_EQ(rightClicks.size(), 1u);
  EXPECT_DOUBLE_EQ(rightClicks[0], moved + 2.0 + kFrame);
}

TEST_F(GazeTest, SliderHandleGetsThePointerButNeverARingWhileItsFillClicksTheSlider) {
  auto& slider = makeSlider(menu(), "Slider", Vec2(0.0f), {300.0f, 40.0f});
  slider.setValue(0.9f);
  // The handle sits at 90 % of the slider, 120 units right of its centre.
  lookAt({120.0f, 0.0f});
  // Five seconds is more than twice the dwell time, so a dwell on the handle would have shown its
  // ring and clicked well within the loop.
  for (int i = 0; i < 5 * 64; ++i) {
    frame();
    ASSERT_FALSE(ringShown()) << "at frame " << i;
  }
  ASSERT_NE(gaze().currentLook.get(), nullptr);
  EXPECT_EQ(gaze().currentLook->name(), "Handle");
  engine::Object* pointer = child(kPointerName);
  ASSERT_NE(pointer, nullptr);
  EXPECT_TRUE(pointer->activeSelf());
  // Resting on the handle has not clicked the slider, or its value could have shifted.
  EXPECT_FLOAT_EQ(slider.value(), 0.9f);

  // On the fill, 100 units left of the centre: a sixth of the way along.
  lookAt({-100.0f, 0.0f});
  frame();
  EXPECT_EQ(gaze().currentLook->name(), "Fill");
  // The frame above began the dwell, so these 128 frames end at exactly 2 s, which is not yet more
  // than the dwell time. The next single frame makes the click.
  run(2.0);
  EXPECT_FLOAT_EQ(slider.value(), 0.9f) << "not before the dwell time";
  frame();
  // The click sets the value from the point looked at: (-100 + 150) / 300 = 1/6.
  EXPECT_NEAR(slider.value(), 1.0f / 6.0f, 1e-4f);
}

TEST_F(GazeTest, DwellOnAToggleCheckMarkClicksTheToggleTwoLevelsUp) {
  auto& toggle = makeToggle(menu(), "Toggle", Vec2(0.0f), {260.0f, 50.0f}, "Switch");
  // The check box is the 50-unit square at the toggle's left end.
  lookAt({-105.0f, 0.0f});
  // This makes 130 frames: the first starts the dwell, the 129th stands at exactly 2 s and the
  // 130th clicks.
  run(2.0 + 2 * kFrame);
  ASSERT_NE(gaze().currentLook.get(), nullptr);
  EXPECT_EQ(gaze().currentLook->name(), "Checkmark");
  EXPECT_TRUE(toggle.isOn());
  // The gaze hits the check mark, but the press is recorded on the ancestor that handles it, the
  // toggle's own object.
  EXPECT_EQ(gaze().currentPressed.get(), &toggle.object());
}

TEST_F(GazeTest, SubmitButtonClicksAtOnceWithoutRestartingTheDwell) {
  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  lookAt(Vec2(0.0f));
  frame();
  const double start = gaze().lookTimer;
  run(0.5);
  input().tapKey(engine::Key::JoystickButton0);
  frame();
  ASSERT_EQ(clicks.size(), 1u) << "\"Fire1\" went down";
  EXPECT_DOUBLE_EQ(clicks[0], now());
  EXPECT_DOUBLE_EQ(gaze().lookTimer, start);
  // The submit click came 33 frames after the start, and these 102 frames reach frame 135. The
  // dwell click is due at frame 129. Had the submit restarted the dwell, it would come at frame
  // 162, and the count below would stay at 1.
  run(1.6);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_DOUBLE_EQ(clicks[1], start + 2.0 + kFrame);
}

TEST_F(GazeTest, SubmitButtonWhileLookingAtNothingDoesNothing) {
  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  // The camera moves to x = 100 while the menu reaches only 2 world units to either side, so the
  // ray misses it.
  lookAway();
  frame();
  // Capturing starts after the first frame, so the count covers just the frame in which the submit
  // button goes down with no target.
  engine::LogCapture log;
  input().tapKey(engine::Key::JoystickButton0);
  frame();
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(gaze().guiRaycastHit());
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(GazeTest, MadeRingAndPointerSitInTheCanvasSizedByItsRectangleAndSeeThroughWithoutPictures) {
  makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  // Off the centre but still on the button, so the position checks below can tell the gaze point
  // from the middle of the canvas.
  lookAt({30.0f, 20.0f});
  run(0.5);

  engine::Object* ring = child(kProgressBarName);
  ASSERT_NE(ring, nullptr);
  auto* image = ring->getComponent<engine::ui::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->type, engine::ui::ImageType::Filled);
  EXPECT_EQ(image->fillMethod, engine::ui::FillMethod::Radial360);
  EXPECT_EQ(image->fillOrigin, 2);
  EXPECT_EQ(image->color, engine::Color(1.0f, 1.0f, 1.0f, 0.0f));
  // Both sides come from the sum of the canvas's width and height: 700 * 0.08 = 56 units.
  EXPECT_EQ(ring->getComponent<engine::ui::RectTransform>()->sizeDelta(), Vec2((400.0f + 300.0f) * 0.08f));
  EXPECT_EQ(ring->transform().localScale(), engine::Vec3(1.0f));
  auto* group = ring->getComponent<engine::ui::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_FALSE(group->interactable);
  // The ring lies in front of the button at the gaze point. If it caught rays, the gaze would hit
  // the ring instead and lose the control being dwelt on.
  EXPECT_FALSE(group->blocksRaycasts);
  // In front of the button at the gaze's point, 0.1 units towards the viewer.
  const engine::Vec3 ringAt = ring->transform().position();
  // The camera looks straight along +z, so 30 canvas units at 0.01 give 0.3 in the world.
  EXPECT_NEAR(ringAt.x, 0.3f, 1e-4f);
  EXPECT_NEAR(ringAt.y, 0.2f, 1e-4f);
  EXPECT_NEAR(ringAt.z, kCanvasDistance - 0.1f, 1e-4f);

  engine::Object* pointer = child(kPointerName);
  ASSERT_NE(pointer, nullptr);
  auto* picture = pointer->getComponent<engine::ui::RawImage>();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->color, engine::Color(1.0f, 1.0f, 1.0f, 0.0f));
  auto* pointerRect = pointer->getComponent<engine::ui::RectTransform>();
  // Half the ring's side: 700 * 0.04 = 28 units.
  EXPECT_EQ(pointerRect->sizeDelta(), Vec2((400.0f + 300.0f) * 0.04f));
  EXPECT_EQ(pointerRect->pivot(), Vec2(0.3f, 0.85f));
  EXPECT_NEAR(pointer->transform().position().x, 0.3f, 1e-4f);
  EXPECT_NEAR(pointer->transform().position().y, 0.2f, 1e-4f);
  EXPECT_EQ(gaze().cursor.get(), pointerRect);
  EXPECT_TRUE(gaze().guiRaycastHit());

  lookAway();
  frame();
  EXPECT_FALSE(pointer->activeSelf()) << "the pointer hides off the UI";
  // The pointer object stays in the canvas, inactive, while the module drops its reference to it.
  // Code that uses the cursor must expect null when the gaze is off the UI.
  EXPECT_EQ(gaze().cursor.get(), nullptr);
  EXPECT_FALSE(gaze().guiRaycastHit());
}

TEST_F(GazeTest, PicturesGiveTheMadeRingAndPointerTheirTexturesInOpaqueWhite) {
  auto ringPicture = engine::render::Texture2D::create(8, 8);
  auto pointerPicture = engine::render::Texture2D::create(4, 4);
  // Both pictures are set before any frame runs, so the module already has them when it makes the
  // ring and the pointer.
  gaze().SetProgressBarTexture(engine::ui::Sprite{ringPicture});
  gaze().SetVRpointerTexture(pointerPicture);
  makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  lookAt(Vec2(0.0f));
  run(0.5);
  auto* ring = child(kProgressBarName)->getComponent<engine::ui::Image>();
  ASSERT_TRUE(ring->sprite.has_value());
  EXPECT_EQ(ring->sprite->texture, ringPicture);
  EXPECT_EQ(ring->color, engine::Color(1.0f));
  auto* pointer = child(kPointerName)->getComponent<engine::ui::RawImage>();
  EXPECT_EQ(pointer->texture, pointerPicture);
  EXPECT_EQ(pointer->color, engine::Color(1.0f));
}

// The canvas starts with a ring and a pointer under the names the module looks for. They are left
// in an awkward state on purpose: the ring is inactive and partly filled, the pointer catches
// rays, and both lie beneath the button.
TEST_F(GazeTest, RingAndPointerTheCanvasAlreadyHasAreTakenOverNotDuplicated) {
  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  engine::ui::Image& ring = makeImage(menu(), std::string(kProgressBarName), Vec2(0.0f), {50.0f, 50.0f},
                                      engine::Color(1.0f));
  ring.type = engine::ui::ImageType::Filled;
  // A leftover fill that must be back at 0 by the time the ring is shown, or the dwell would seem
  // well advanced at its start.
  ring.setFillAmount(0.7f);
  ring.object().setActive(false);
  // A pointer that catches rays: the module must keep it out of the gaze's way.
  engine::Object& pointer = makeElement(menu(), std::string(kPointerName), Vec2(0.0f), {20.0f, 20.0f});
  pointer.addComponent<engine::ui::RawImage>();
  // The button was made first and is child 0. Moving it to the end gives ring, pointer, button, so
  // the sibling checks below pass only if the module raises the other two.
  menu().transform().child(0).setAsLastSibling();  // the button after the two

  lookAt(Vec2(0.0f));
  frame();
  // The first frame starts the dwell without a ring; the second shows it.
  frame();
  ASSERT_TRUE(ring.object().activeSelf());
  EXPECT_FLOAT_EQ(ring.fillAmount(), 0.0f) << "reset before it is shown";
  EXPECT_EQ(gaze().circleProgressBar.get(), &ring);
  EXPECT_NE(ring.object().getComponent<engine::ui::CanvasGroup>(), nullptr);
  EXPECT_EQ(gaze().cursor.get(), pointer.getComponent<engine::ui::RectTransform>());
  EXPECT_LT(button.transform().siblingIndex(), ring.transform().siblingIndex()) << "drawn over the button";
  EXPECT_LT(button.transform().siblingIndex(), pointer.transform().siblingIndex());

  run(2.5);
  EXPECT_EQ(childrenNamed(kProgressBarName), 1);
  EXPECT_EQ(childrenNamed(kPointerName), 1);
  EXPECT_EQ(clicks.size(), 1u) << "the gaze kept hitting the button, not the pointer over it";
}

// Where the gaze module sits among the event system's modules.
enum class Order { GazeFirst, StandardFirst };

// Runs the switching test with the two modules added in either order, since the result must not
// depend on which comes first among the event system's modules.
class GazeStandardSwitchTest : public GazeTest, public ::testing::WithParamInterface<Order> {};

TEST_P(GazeStandardSwitchTest, EnablingTheStandardModuleSwitchesTheGazeOffInItsNextPassAndBackRestoresIt) {
  // The fixture's own event system is switched off, or its gaze module would look at the same
  // button and add clicks of its own.
  eventSystem().object().setActive(false);
  engine::Object& es = world().createObject("Switching");
  es.addComponent<engine::ui::EventSystem>();
  VRInputModule* gazeModule = nullptr;
  if (GetParam() == Order::GazeFirst) gazeModule = &es.addComponent<VRInputModule>();
  auto& standardModule = es.addComponent<engine::ui::StandardInputModule>();
  // Switched off before any frame runs, because an enabled standard module makes the gaze module
  // turn itself off.
  standardModule.setEnabled(false);
  if (GetParam() == Order::StandardFirst) gazeModule = &es.addComponent<VRInputModule>();
  // Made before the standard module, the gaze module finds it when it is configured.
  gazeModule->Init();
  ASSERT_EQ(gazeModule->sim.get(), &standardModule);

  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  lookAt(Vec2(0.0f));
  // Half the dwell: the ring exists, and no click has happened.
  run(1.0);
  ASSERT_NE(gazeModule->circleProgressBar.get(), nullptr);

  standardModule.setEnabled(true);
  frame();
  EXPECT_FALSE(gazeModule->enabled());
  // Together with the second before, this runs well past the dwell time, so a gaze module that was
  // still working would have clicked.
  run(3.0);
  EXPECT_TRUE(clicks.empty()) << "the gaze clicks nothing while it is off";
  EXPECT_NE(gazeModule->circleProgressBar.get(), nullptr) << "the dwell state stays as it was";

  // The standard module goes off first. With it still on, the gaze module would switch itself off
  // again in its next pass.
  standardModule.setEnabled(false);
  gazeModule->setEnabled(true);
  // A single frame is enough, because the dwell still counts from its old start, about 4 s ago.
  frame();
  EXPECT_TRUE(gazeModule->enabled());
  EXPECT_EQ(clicks.size(), 1u) << "the dwell begun before goes on: its time has long passed";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, GazeStandardSwitchTest,
                         ::testing::Values(Order::GazeFirst, Order::StandardFirst),
                         [](const auto& info) {
                           return info.param == Order::GazeFirst ? "GazeFirst" : "StandardFirst";
                         });

// The module finds its standard counterpart on its own object. Without one it takes no part: it
// makes no pointer and clicks nothing, yet it stays enabled.
TEST_F(GazeTest, WithoutAStandardModuleOnItsObjectTheGazeModuleDoesNothing) {
  eventSystem().object().setActive(false);
  engine::Object& es = world().createObject("Alone");
  es.addComponent<engine::ui::EventSystem>();
  auto& alone = es.addComponent<VRInputModule>();
  auto& button = makeButton(menu(), "Button", Vec2(0.0f), {200.0f, 100.0f}, "Go");
  std::vector<double> clicks;
  recordClicks(button, clicks, world());
  lookAt(Vec2(0.0f));
  run(3.0);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(childrenNamed(kPointerName), 0);
  EXPECT_TRUE(alone.enabled());
}

TEST_F(GazeTest, NonControlElementsGetHoverAndThePointerButNoDwellAndNoSelection) {
  engine::ui::Image& panel = makeImage(menu(), "Panel", Vec2(0.0f), {300.0f, 200.0f}, engine::Color(0.5f));
  // Made after the panel, the button lies over it from x = 60 to 140. The gaze therefore meets the
  // button at 100 and the bare panel at -100.
  auto& button = makeButton(menu(), "Button", {100.0f, 0.0f}, {80.0f, 60.0f}, "Go");
  lookAt({100.0f, 0.0f});
  run(2.0 + 2 * kFrame);
  EXPECT_EQ(eventSystem().currentSelectedObject(), &button.object()) << "the press selected it";
  EXPECT_TRUE(button.isPointerInside());

  lookAt({-100.0f, 0.0f});
  frame();
  EXPECT_EQ(gaze().currentLook.get(), &panel.object());
  EXPECT_EQ(gaze().lastActiveButton.get(), nullptr);
  // Moving on to something that is no control also clears the selection which the button's press
  // had made.
  EXPECT_EQ(eventSystem().currentSelectedObject(), nullptr);
  EXPECT_FALSE(button.isPointerInside()) << "left: exit event";
  // Longer than a full dwell, so the missing ring is not just a matter of waiting.
  run(3.0);
  EXPECT_FALSE(ringShown());
  EXPECT_TRUE(child(kPointerName)->activeSelf());
}

}  // namespace
}  // namespace interaction_testing
