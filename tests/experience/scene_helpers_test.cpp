// The intro's small components and the scene helpers: the fade colour of GameDisplayScript, the
// logo step VRCalibration, AD_Quit, PlatformScreenSwitcher and AutoDestroyScript.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"
#include "experience/ad_quit.h"
#include "experience/auto_destroy_script.h"
#include "experience/game_display_script.h"
#include "experience/platform_screen_switcher.h"
#include "experience/vr_calibration.h"
#include "tests/experience/experience_test_support.h"

namespace {

using engine::Color;
using engine::LogCapture;
using engine::LogLevel;
using engine::Object;
using engine::World;
using experience_testing::SceneWorld;

// The start is all zeros, so a blend at t is simply t times kTo: 0.25 gives (0.05, 0.1, 0.15,
// 0.25).
constexpr Color kFrom{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Color kTo{0.2f, 0.4f, 0.6f, 1.0f};
// Its red of 0.9 lies above kTo's 0.2, so no blend of the two ends can produce it; reading it back
// proves that the script wrote nothing.
constexpr Color kSentinel{0.9f, 0.1f, 0.1f, 1.0f};

class GameDisplayScriptTest : public ::testing::Test {
 protected:
  // Sets t while the scene is being built, so the component's first frame already sees it. The
  // lambda captures t by value and stores the component in display_ for later frames.
  void open(float t) {
    scene_ = std::make_unique<SceneWorld>([this, t](World& w) {
      display_ = &w.createObject("Main Camera").addComponent<GameDisplayScript>();
      display_->mat = engine::render::Material::create("fade");
      display_->color1 = kFrom;
      display_->color2 = kTo;
      display_->t = t;
    });
  }
  Color colour() const { return *display_->mat->getColor("_Color"); }

  std::unique_ptr<SceneWorld> scene_;
  // Points into the world scene_ holds, so it is valid only after open() and while that scene
  // lives.
  GameDisplayScript* display_ = nullptr;
};

TEST_F(GameDisplayScriptTest, WhenFirstActiveTheMaterialTakesTheBlendAtT) {
  open(0.25f);
  scene_->runFrames(1);
  EXPECT_EQ(colour(), engine::lerp(kFrom, kTo, 0.25f));
}

TEST_F(GameDisplayScriptTest, TOfExactlyOneHundredthLeavesTheColourAsItIs) {
  // This frame gets the first-activation blend out of the way; otherwise it would overwrite the
  // sentinel.
  open(0.0f);
  scene_->runFrames(1);
  display_->mat->setColor(kSentinel);
  display_->t = 0.01f;
  scene_->runFrames(1);
  EXPECT_EQ(colour(), kSentinel);

  // Just above the threshold the blend is written again, so 0.01 itself is the last value tested
  // that is ignored.
  display_->t = 0.0101f;
  scene_->runFrames(1);
  EXPECT_EQ(colour(), engine::lerp(kFrom, kTo, 0.0101f));
  // Unclamped, 3 would give (0.6, 1.2, 1.8, 3.0).
  display_->t = 3.0f;
  scene_->runFrames(1);
  EXPECT_EQ(colour(), kTo) << "t beyond 1 counts as 1";
}

TEST(VRCalibrationTest, HidesTheLogoAfterTwoSecondsAndLoadsTheSceneFiveSecondsLater) {
  Object* logo = nullptr;
  SceneWorld scene(
      [&](World& w) {
        logo = &w.createObject("Logo");
        w.createObject("Calibration").addComponent<VRCalibration>().LevelToLoad = "empty1";
      },
      1);
  // At exactly 2 s the logo still shows; the frame after hides it.
  scene.runSeconds(2.0);
  EXPECT_TRUE(logo->activeSelf());
  scene.runFrames(1);
  EXPECT_FALSE(logo->activeSelf());
  // Stops one 1/64 s frame short of the five seconds, so the next frame must be the one that
  // loads. 1/64 is exact in binary, so summed steps carry no rounding error.
  scene.runSeconds(5.0 - 1.0 / 64.0);
  EXPECT_EQ(scene.world().activeSceneIndex(), 0);
  scene.runFrames(1);
  EXPECT_EQ(scene.world().activeSceneName(), "empty1");
}

TEST(VRCalibrationTest, WithoutALogoTheStepStopsWithAnError) {
  // Declared before the scene so that it also captures what is logged while the scene is built.
  LogCapture log;
  SceneWorld scene(
      [](World& w) {
        w.createObject("Calibration").addComponent<VRCalibration>().LevelToLoad = "empty1";
      },
      1);
  // Well past the 2 + 5 s of the normal course; the single error shows that the step ends and does
  // not fail again each frame.
  scene.runSeconds(10.0);
  EXPECT_EQ(scene.world().activeSceneIndex(), 0);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

TEST(AD_QuitTest, HoldingEscapeQuitsTheApp) {
  SceneWorld scene([](World& w) { w.createObject("Quit").addComponent<AD_Quit>(); });
  // Idle frames first, to show that the quit comes from the key.
  scene.runFrames(3);
  EXPECT_TRUE(scene.world().running());
  scene.world().input().scriptedSource()->pressKey(engine::Key::Escape);
  scene.runFrames(1);
  EXPECT_FALSE(scene.world().running());
}

TEST(PlatformScreenSwitcherTest, TheRendererShowsTheAndroidPictureOnItsOwnMaterial) {
  auto android = engine::render::Texture2D::create(2, 2);
  auto ios = engine::render::Texture2D::create(2, 2);
  auto shared = engine::render::Material::create("unlit");
  engine::render::MeshRenderer* sign = nullptr;
  engine::render::MeshRenderer* other = nullptr;
  SceneWorld scene([&](World& w) {
    Object& o = w.createObject("AdsSign");
    sign = &o.addComponent<engine::render::MeshRenderer>(shared);
    auto& switcher = o.addComponent<PlatformScreenSwitcher>();
    switcher.texture_Android = android;
    switcher.texture_ios = ios;
    // Shares the sign's material, so a texture set on the shared one would show up here too.
    other = &w.createObject("Wall").addComponent<engine::render::MeshRenderer>(shared);
  });
  // No frame is run before this: the picture must be in place once the scene is open.
  ASSERT_TRUE(sign->material->mainTexture().texture2D());
  EXPECT_EQ(*sign->material->mainTexture().texture2D(), android);
  EXPECT_TRUE(other->material->mainTexture().empty());
}

TEST(AutoDestroyScriptTest, TheObjectGoesAfterItsTime) {
  SceneWorld scene([](World& w) {
    w.createObject("Click").addComponent<AutoDestroyScript>().timeToDestroy = 0.5f;
  });
  // 32 frames of 1/64 s make exactly 0.5 s, at which the object still exists; the 33rd removes it.
  scene.runFrames(32);
  EXPECT_NE(scene.world().find("Click"), nullptr);
  scene.runFrames(1);
  EXPECT_EQ(scene.world().find("Click"), nullptr);
}

}  // namespace
