// The split-screen overlay's panel: its animation both ways and the switch between gaze and
// touch input.

#include <gtest/gtest.h>

#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/standard_input_module.h"
#include "engine/ui/touch_input_module.h"
#include "interaction/vr_input_module.h"
#include "interaction/zrv_ui_appear_script.h"
#include "tests/interaction/rig_fixture.h"

namespace interaction_testing {
namespace {

// The pictures are numbered 0 to 19; opening plays them upwards and closing plays them back down.
constexpr int kFrames = 20;

// Builds a closed panel with a backdrop picture and fading contents. CLoseUIPanel works as a
// toggle: it opens the panel when it is closed and closes it when it is open, so each test's first
// call opens it.
class AppearPanelTest : public RigTest {
 protected:
  AppearPanelTest() {
    engine::Object& host = world().createObject("Overlay");
    engine::Object& panel = host.addChild("Panel");
    panel.addComponent<engine::ui::RectTransform>();
    backdrop_ = &panel.addComponent<engine::ui::RawImage>();
    engine::Object& contents = panel.addChild("Contents");
    contents_ = &contents.addComponent<engine::ui::CanvasGroup>();
    panel.setActive(false);
    script_ = &host.addComponent<ZrvUIAppearScript>();
    // Each picture is a texture of its own, so a test can tell which one is shown by comparing
    // pointers.
    for (int k = 0; k < kFrames; ++k) script_->animationPanel.push_back(engine::render::Texture2D::create(1, 1));
    script_->mainUIgo = backdrop_;
    script_->alphaPanel = contents_;
  }

  // An event system in gaze mode, as a rig's controller leaves it.
  engine::Object& gazeEventSystem() {
    // The resource comes with its standard and touch modules switched off, so the gaze module
    // added here is the one left on.
    engine::Object* es = world().instantiate(kEventSystemResource);
    es->addComponent<VRInputModule>();
    return *es;
  }
  // The standard and touch modules must exist, as they are dereferenced unchecked. A missing gaze
  // module passes with either value of gaze, which suits an event system made for touch alone.
  static bool on(const engine::Object& es, bool standard, bool touch, bool gaze) {
    return es.getComponent<engine::ui::StandardInputModule>()->enabled() == standard &&
           es.getComponent<engine::ui::TouchInputModule>()->enabled() == touch &&
           (!es.getComponent<VRInputModule>() || es.getComponent<VRInputModule>()->enabled() == gaze);
  }
  bool panelOpen() const { return backdrop_->object().activeSelf(); }

  ZrvUIAppearScript* script_ = nullptr;
  engine::ui::RawImage* backdrop_ = nullptr;
  engine::ui::CanvasGroup* contents_ = nullptr;
};

// What the panel should show at picture k.
struct FrameValues {
  int k;
  float backdropAlpha;
  float contentsAlpha;
  float contentsScale;
};

TEST_F(AppearPanelTest, OpeningShowsOneFramePerFrameEndWithBackdropFadeAndContentsFadingInAfterTen) {
  engine::Object& es = gazeEventSystem();
  script_->CLoseUIPanel();
  EXPECT_TRUE(panelOpen());
  EXPECT_TRUE(on(es, true, true, false)) << "touch while open";

  // The backdrop's alpha is 0.75 * k / 19 and the contents' alpha is (k - 10) / 9, left negative
  // before picture 10. The scale shrinks from 1.3 to 1 as that alpha goes from 0 to 1: at k = 14
  // the alpha is 4/9 and the scale about 1.167.
  const std::vector<FrameValues> expected = {
      {0, 0.0f, -10.0f / 9.0f, 1.3f},
      {5, 0.75f * 5.0f / 19.0f, -5.0f / 9.0f, 1.3f},
      {10, 0.75f * 10.0f / 19.0f, 0.0f, 1.3f},
      {14, 0.75f * 14.0f / 19.0f, 4.0f / 9.0f, 1.3f - 0.3f * 4.0f / 9.0f},
      {19, 0.75f, 1.0f, 1.0f},
  };
  // Frame k shows after the k-th frame end since the routine started.
  int shown = 0;
  // Picture 0 is there as soon as CLoseUIPanel returns, so k = 0 runs no frame; later rows run
  // just the frames still missing.
  for (const FrameValues& v : expected) {
    while (shown < v.k) {
      frame();
      ++shown;
    }
    EXPECT_EQ(backdrop_->texture, script_->animationPanel[static_cast<std::size_t>(v.k)]) << v.k;
    EXPECT_NEAR(backdrop_->color.a, v.backdropAlpha, 1e-5f) << v.k;
    EXPECT_EQ(engine::Vec3(backdrop_->color), engine::Vec3(0.0f));
    EXPECT_NEAR(contents_->alpha, v.contentsAlpha, 1e-5f) << v.k;
    EXPECT_NEAR(contents_->transform().localScale().x, v.contentsScale, 1e-5f) << v.k;
  }

  // Lets the opening routine finish before the next call turns the panel round.
  world().runFrames(2);
  script_->CLoseUIPanel();
  EXPECT_TRUE(on(es, false, false, true)) << "gaze again as closing begins";
  EXPECT_NEAR(contents_->alpha, 1.0f, 1e-5f) << "closing starts from the last frame";
  // Ten frames on from picture 19 is picture 9, whose alpha is (9 - 10) / 9. Picture 0 shows after
  // nineteen frames, and the twentieth hides the panel.
  world().runFrames(10);
  EXPECT_NEAR(contents_->alpha, -1.0f / 9.0f, 1e-5f) << "frame 9 on the way back";
  EXPECT_TRUE(panelOpen());
  world().runFrames(10);
  EXPECT_FALSE(panelOpen()) << "the panel goes after frame 0";
  EXPECT_NEAR(backdrop_->color.a, 0.0f, 1e-6f);
}

TEST_F(AppearPanelTest, WithoutAnEventSystemATouchOneExistsOnlyWhileThePanelIsOpen) {
  script_->CLoseUIPanel();
  ASSERT_TRUE(script_->tempEventSystem);
  // The reference is good only while the panel is open, since closing removes this event system;
  // the test asks the world and the script after that.
  engine::Object& temp = *script_->tempEventSystem;
  EXPECT_NE(temp.getComponent<engine::ui::EventSystem>(), nullptr);
  EXPECT_TRUE(on(temp, true, true, false)) << "the panel is operated by touch";
  // Two frames more than there are pictures, so each animation has ended before the next step.
  world().runFrames(kFrames + 2);
  script_->CLoseUIPanel();
  world().runFrames(kFrames + 2);
  EXPECT_FALSE(script_->tempEventSystem);
  EXPECT_FALSE(panelOpen());
  EXPECT_TRUE(world().findAll<engine::ui::EventSystem>(engine::Inactive::Include).empty());
}

TEST_F(AppearPanelTest, SetupButtonOnTheScreenOpensThePanelWhileTheRigIsLiveAndThePanelClosed) {
  OverlayScope overlay(world());
  const engine::Vec2 button{960.0f, 1000.0f};
  overlay.tap(button);
  EXPECT_FALSE(panelOpen()) << "no rig: no button";

  rigWithEyesAt(0.35f);
  // The rig needs a frame to be live before the button can be tapped.
  frame();
  overlay.tap(button);
  EXPECT_TRUE(panelOpen());
  world().runFrames(kFrames);
  overlay.tap(button);
  EXPECT_TRUE(panelOpen()) << "the button is not drawn while the panel is open";
  script_->CLoseUIPanel();
  // Closing takes twenty frames, so one more is enough to see the panel gone.
  world().runFrames(kFrames + 1);
  EXPECT_FALSE(panelOpen());
}

}  // namespace
}  // namespace interaction_testing
