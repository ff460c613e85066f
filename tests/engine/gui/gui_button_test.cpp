// Buttons answer from recorded input alone: none of these tests needs a graphics device.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame_renderer.h"
#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/world.h"

namespace engine::gui::test {
namespace {

// A small screen keeps the positions easy to check by hand: a height of 100 turns GUI row 20 into
// input row 80.
constexpr float kScreenWidth = 200.0f;
constexpr float kScreenHeight = 100.0f;

DeviceProfile smallScreen() {
  DeviceProfile p;
  p.screenWidth = static_cast<int>(kScreenWidth);
  p.screenHeight = static_cast<int>(kScreenHeight);
  // The orientation is fixed so that 200 stays the width and is not swapped with the height.
  p.orientation = ScreenOrientation::LandscapeLeft;
  return p;
}

// Input positions count from the bottom-left corner; the tests think in GUI pixels.
glm::vec2 onScreen(glm::vec2 gui) { return {gui.x, kScreenHeight - gui.y}; }

// Runs GUI passes by hand, without a frame loop. Since one overlay and one input serve a whole
// test, a press left over from one case would show in the next.
class GuiButtonTest : public ::testing::Test {
 protected:
  GuiButtonTest() : world_(std::make_unique<SteppedClock>(), smallScreen()) {}

  ScriptedInputSource& input() { return *world_.input().scriptedSource(); }
  // What the frame loop and the renderer do before the frame's GUI hooks run.
  void nextPass() {
    // Input goes first so that the GUI pass starts from this frame's events and not from the last
    // frame's.
    world_.input().beginFrame();
    gui_.beginFrame(world_);
  }

  World world_;
  Gui gui_;
};

// Covers 20 to 60 across and 10 to 30 down. Both inside points lie in it, far enough apart to
// count as a move, and the outside point is 40 pixels past its right edge.
const Rect kButton{20.0f, 10.0f, 40.0f, 20.0f};
const glm::vec2 kInside{30.0f, 20.0f};
const glm::vec2 kInsideToo{55.0f, 28.0f};
const glm::vec2 kOutside{100.0f, 20.0f};

// A touch may also act as the mouse. The last kind switches that off, so the button has to follow
// the touch itself.
enum class Pointer { Mouse, Touch, TouchWithoutMouse };

struct PressCase {
  const char* name;
  Pointer pointer;
  glm::vec2 pressAt;
  glm::vec2 releaseAt;
  bool answers;
};

TEST_F(GuiButtonTest, AnswersInThePassInWhichAPressThatBeganInsideEndsInside) {
  const std::vector<PressCase> cases = {
      {"mouse inside to inside", Pointer::Mouse, kInside, kInsideToo, true},
      {"mouse outside to inside", Pointer::Mouse, kOutside, kInside, false},
      {"mouse inside to outside", Pointer::Mouse, kInside, kOutside, false},
      {"touch as mouse inside to inside", Pointer::Touch, kInside, kInsideToo, true},
      {"touch as mouse outside to inside", Pointer::Touch, kOutside, kInside, false},
      {"touch inside to inside", Pointer::TouchWithoutMouse, kInside, kInsideToo, true},
      {"touch outside to inside", Pointer::TouchWithoutMouse, kOutside, kInside, false},
      {"touch inside to outside", Pointer::TouchWithoutMouse, kInside, kOutside, false},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    world_.input().setSimulateMouseWithTouches(c.pointer != Pointer::TouchWithoutMouse);
    std::vector<bool> answers;
    // The button is asked in every pass, as a component would do, so an answer that comes too
    // early or twice lands in the list.
    const auto pass = [&] {
      nextPass();
      answers.push_back(gui_.button(kButton, "Setup"));
    };
    pass();
    if (c.pointer == Pointer::Mouse) {
      input().setMousePosition(onScreen(c.pressAt));
      input().pressMouseButton(0);
    } else {
      input().touchDown(0, onScreen(c.pressAt));
    }
    pass();
    if (c.pointer == Pointer::Mouse) {
      input().setMousePosition(onScreen(c.releaseAt));
    } else {
      input().touchMove(0, onScreen(c.releaseAt));
    }
    pass();
    if (c.pointer == Pointer::Mouse) {
      input().releaseMouseButton(0);
    } else {
      input().touchUp(0);
    }
    pass();
    pass();
    // The five passes are idle, press, move, release and after. Only the release pass may answer,
    // and the last one shows that the answer is not repeated.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, c.answers, false}));
  }
}

TEST_F(GuiButtonTest, TapBetweenTwoFramesAnswersInTheFrameAfterIt) {
  for (const bool touchesAsMouse : {true, false}) {
    SCOPED_TRACE(touchesAsMouse ? "touch as mouse" : "touch on its own");
    world_.input().setSimulateMouseWithTouches(touchesAsMouse);
    // The touch begins and ends before any frame sees it. The first frame shows the press and the
    // next one the release, so even a tap this short is not lost.
    input().touchDown(3, onScreen(kInside));
    input().touchUp(3);
    nextPass();
    EXPECT_FALSE(gui_.button(kButton, nullptr));
    nextPass();
    EXPECT_TRUE(gui_.button(kButton, nullptr));
    nextPass();
    EXPECT_FALSE(gui_.button(kButton, nullptr));
  }
}

TEST_F(GuiButtonTest, CancelledTouchAnswersNothing) {
  world_.input().setSimulateMouseWithTouches(false);
  input().touchDown(0, onScreen(kInside));
  nextPass();
  EXPECT_FALSE(gui_.button(kButton, nullptr));
  // A cancel ends the touch over the button, just where a normal release would have answered.
  input().touchCancel(0);
  nextPass();
  EXPECT_FALSE(gui_.button(kButton, nullptr));
  nextPass();
  EXPECT_FALSE(gui_.button(kButton, nullptr));
}

TEST_F(GuiButtonTest, OnePressCompletesOnlyTheFirstButtonItLiesIn) {
  input().setMousePosition(onScreen(kInside));
  input().pressMouseButton(0);
  nextPass();
  input().releaseMouseButton(0);
  nextPass();
  // Asking a button that the press does not lie in must leave the press for the next one.
  EXPECT_FALSE(gui_.button({0.0f, 0.0f, 10.0f, 10.0f}, nullptr)) << "elsewhere";
  EXPECT_TRUE(gui_.button(kButton, nullptr));
  // The first button that matched has used the press up, so overlapping buttons cannot both answer
  // one click.
  EXPECT_FALSE(gui_.button(kButton, nullptr)) << "the same press again";
}

TEST_F(GuiButtonTest, RotatedButtonIsHitWhereItIsDrawn) {
  // A bar (10 .. 70, 10 .. 30) turned a quarter about its centre (40, 20) stands upright over
  // (30 .. 50, -10 .. 50).
  const Rect bar{10.0f, 10.0f, 60.0f, 20.0f};
  struct Case {
    const char* name;
    glm::vec2 at;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"inside the turned bar only", {40.0f, 45.0f}, true},
      {"inside the unturned bar only", {15.0f, 20.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    input().setMousePosition(onScreen(c.at));
    input().pressMouseButton(0);
    nextPass();
    input().releaseMouseButton(0);
    nextPass();
    // Set after the pass begins, because each pass starts with a plain matrix. The button is not
    // asked in the press pass, so where the press began is judged here, with the turned matrix.
    gui_.rotateAroundPivot(90.0f, {40.0f, 20.0f});
    EXPECT_EQ(gui_.button(bar, nullptr), c.answers);
  }
}

TEST_F(GuiButtonTest, ButtonWithoutPictureRecordsNoDrawAndStillAnswers) {
  LogCapture log;
  GuiStyle plain = gui_.skin().label;
  input().setMousePosition(onScreen(kInside));
  input().pressMouseButton(0);
  nextPass();
  input().releaseMouseButton(0);
  nextPass();
  // A null texture is accepted quietly: it leaves no command and no log line.
  gui_.drawTexture(kButton, nullptr);
  EXPECT_TRUE(gui_.button(kButton, nullptr, plain));
  EXPECT_EQ(gui_.pendingCommands(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(GuiButtonTest, MatrixAndColourStartEveryPassPlainAndScopesRestoreThem) {
  nextPass();
  {
    // Restores matrix and colour when the block ends, so the checks below see the defaults
    // although both were changed inside.
    Gui::StateScope keep(gui_);
    gui_.rotateAroundPivot(90.0f, {0.0f, 0.0f});
    gui_.setColor(render::Color(1.0f, 1.0f, 1.0f, 0.5f));
  }
  EXPECT_EQ(gui_.matrix(), glm::mat3(1.0f));
  EXPECT_EQ(gui_.color(), render::Color(1.0f));
  // Changed outside a scope on purpose, so that only the next pass can reset it.
  gui_.rotateAroundPivot(30.0f, {5.0f, 5.0f});
  gui_.skin().label.alignment = TextAnchor::MiddleCenter;
  nextPass();
  EXPECT_EQ(gui_.matrix(), glm::mat3(1.0f));
  EXPECT_EQ(gui_.skin().style("label")->alignment, TextAnchor::MiddleCenter)
      << "the skin is the components' to change, and keeps what they set";
  EXPECT_EQ(gui_.screenWidth(), 200);
  EXPECT_EQ(gui_.screenHeight(), 100);
}

TEST_F(GuiButtonTest, UnknownStyleNameLogsOnce) {
  LogCapture log;
  EXPECT_EQ(gui_.skin().style("toggle"), nullptr);
  // The second lookup fails as well but stays silent, so a component that asks in each frame does
  // not flood the log.
  EXPECT_EQ(gui_.skin().style("toggle"), nullptr);
  EXPECT_EQ(log.lines(LogLevel::Error),
            (std::vector<std::string>{"GuiSkin: no style named \"toggle\""}));
}

TEST_F(GuiButtonTest, PassThatIsNeverRenderedStopsRecordingAtTheCapAndSaysSoOnce) {
  LogCapture log;
  nextPass();
  // Ten lines more than fit. The surplus is dropped, and all ten together log a single error.
  for (std::size_t i = 0; i < Gui::kMaxCommands + 10; ++i) {
    gui_.drawLine({0.0f, 0.0f}, {10.0f, 0.0f}, 1.0f);
  }
  EXPECT_EQ(gui_.pendingCommands(), Gui::kMaxCommands);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  nextPass();
  EXPECT_EQ(gui_.pendingCommands(), 0u) << "a new pass drops what the last one left";
}

// The overlay as the app wires it: a world service that a renderer starts each Gui phase, and
// a component that finds it from its GUI hook.
class PassStarter final : public FrameRenderer {
 public:
  explicit PassStarter(Gui& gui) : gui_(gui) {}
  void render(World&) override {}
  void beginGui(World& world) override { gui_.beginFrame(world); }
  // Runs before each component's hook, while beginGui runs once for the phase; this is what keeps
  // one component's matrix and colour from reaching the next.
  void beforeGuiHook(World&) override { gui_.beginHook(); }

 private:
  Gui& gui_;
};

class SetupButton final : public ComponentBase<SetupButton> {
 public:
  int presses = 0;

 protected:
  void onGui() override {
    Gui* gui = guiOf(world());
    // Without an overlay in the world the component draws nothing and counts nothing.
    if (gui == nullptr) return;
    const float w = static_cast<float>(gui->screenWidth());
    const float h = static_cast<float>(gui->screenHeight());
    // On the 200 by 100 screen this is x 92, y 84 and a side of 16, so it spans 92 to 108 across
    // and ends at the bottom edge.
    if (gui->button({w * 0.5f - w * 0.04f, h - w * 0.08f, w * 0.08f, w * 0.08f}, nullptr,
                    gui->skin().label)) {
      ++presses;
    }
  }
};

TEST_F(GuiButtonTest, ComponentFindsTheOverlayInTheWorldAndItsButtonAnswersOncePerTap) {
  PassStarter starter(gui_);
  world_.setRenderer(&starter);
  world_.services().attach(gui_);
  SetupButton& button = world_.createObject("menu").addComponent<SetupButton>();

  world_.runFrame();
  // The button is the square of 16 pixels at the bottom centre.
  input().touchDown(0, onScreen({100.0f, 92.0f}));
  input().touchUp(0);
  // One frame takes the press, the next one the release and the answer. The third shows that the
  // count does not go on rising.
  world_.runFrames(3);
  EXPECT_EQ(button.presses, 1);
  // The world is declared before the overlay and outlives both it and the local starter, so it has
  // to let go of both here.
  world_.services().detach<Gui>();
  world_.setRenderer(nullptr);
}

// Turns the overlay and tints it without restoring either; the next component must not see it.
class Turner final : public ComponentBase<Turner> {
 protected:
  void onGui() override {
    Gui* gui = guiOf(world());
    gui->rotateAroundPivot(90.0f, {10.0f, 10.0f});
    gui->setColor(render::Color(1.0f, 0.0f, 0.0f, 1.0f));
  }
};
class Reader final : public ComponentBase<Reader> {
 public:
  // Starts as all zeros, which differs from the expected identity matrix, so a hook that never ran
  // would fail the test. The colour is started the same way.
  glm::mat3 matrix{0.0f};
  render::Color color{0.0f};

 protected:
  void onGui() override {
    matrix = guiOf(world())->matrix();
    color = guiOf(world())->color();
  }
};

TEST(GuiHooks, EachComponentsHookStartsFromTheDefaultMatrixAndColour) {
  World world;
  Gui gui;
  world.services().attach(gui);
  PassStarter starter(gui);
  world.setRenderer(&starter);
  // Created first so that its GUI hook runs before the reader's; otherwise nothing could leak and
  // the test would prove nothing.
  world.createObject("turner").addComponent<Turner>();
  Reader& reader = world.createObject("reader").addComponent<Reader>();
  world.runFrame();
  EXPECT_EQ(reader.matrix, glm::mat3(1.0f));
  EXPECT_EQ(reader.color, render::Color(1.0f));
}

}  // namespace
}  // namespace engine::gui::test
