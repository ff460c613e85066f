// The gaze switch on a stepped clock of 64 frames a second (frame times add up exactly): a 2 s
// hold time and a 5 s pause. The gaze comes from a main camera at the origin that looks at the
// switch (straight ahead) or away from it (a quarter turn to the right).

#include "experience/start_switch_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bindings/video/video_player.h"
#include "content/cabin_film.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/sound_source.h"
#include "engine/collider.h"
#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "tests/experience/experience_test_support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Object;
using engine::World;
using experience_testing::SceneWorld;

// The lever swings 60 degrees between these two angles over a hold of 128 frames, so one gazed
// frame moves it by 60/128, about 0.47 degrees.
constexpr float kOnAngle = -30.0f;
constexpr float kOffAngle = 30.0f;
// Because the sums are exact, the tests compare pressingTime with EXPECT_EQ. A frame time that has
// no exact binary form, such as 1/60, would need a tolerance instead.
constexpr float kFrame = 1.0f / 64.0f;
// Frame 1 still counts as the pause (it ends exactly then); the gaze fills from frame 2, so the
// 128th gazed frame, frame 129, reaches 2 s.
constexpr int kStartFrame = 129;
// The pause is over once the clock is past 129/64 + 5 s; the first call scheduled then comes due
// 0.5 s (32 frames) later.
constexpr int kPauseOverFrame = 450;
constexpr int kLeaveFrame = kPauseOverFrame + 32;

// What a test may vary about the scene. The tests fill it with designated initializers, which must
// follow the order of the fields here.
struct SwitchSetup {
  bool withAds = true;
  std::string filmPath = content::kCabinFilmPath;
  // How many scenes follow the cabin in the build order. With 1 the switch can move on to index 1;
  // with 0 the cabin is the last scene and the move is refused.
  int scenesAfter = 1;
};

// Builds the cabin and drives it by frame number. A test calls open first, since the helpers go
// through scene_ and the pointers that build fills in. Those pointers belong to the world, so
// tests that reach the next scene read just the world and the log afterwards.
class StartSwitchTest : public ::testing::Test {
 protected:
  void open(const SwitchSetup& setup = {}) {
    // The lambda copies setup, because the argument is often a temporary that ends with the call
    // to open. Tests turn the eye straight after open, so build has to have run by the time it
    // returns.
    scene_ = std::make_unique<SceneWorld>([this, setup](World& w) { build(w, setup); },
                                          setup.scenesAfter);
  }

  void build(World& w, const SwitchSetup& setup) {
    eye_ = &w.createObject("Eye");
    eye_->setTag("MainCamera");
    eye_->addComponent<engine::render::Camera>();

    auto& player = w.createObject("FilmPlayer").addComponent<bindings::VideoPlayer>();
    player.path = setup.filmPath;
    light_ = &w.createObject("RoomLight");
    ekran_ = &w.createObject("Ekran");
    ekran2_ = &w.createObject("Ekran2");
    if (setup.withAds) ads_ = &w.createObject("Ads");

    // The template is not one of the world's objects, so clicks() finds only the copies the switch
    // makes: 0 before the film starts and 1 after it.
    auto click = std::shared_ptr<Object>(Object::makeTemplate("Click"));
    auto& clickSound = click->addComponent<engine::SoundSource>();
    clickSound.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"click", 0.25, false});
    clickSound.playOnAwake = true;

    Object& lever = w.createObject("Switch");
    lever.transform().setPosition({0.0f, 0.0f, 2.0f});
    // The box reaches 0.2 to each side of its centre at z = 2, so a straight gaze from the origin
    // meets it and a gaze along the x axis misses it.
    lever.addComponent<engine::BoxCollider>().size = engine::Vec3(0.4f);
    // The hold sound sits on the lever itself, where humming() looks for it. The click has its own
    // source on the template, so the two can't be mixed up.
    auto& hum = lever.addComponent<engine::SoundSource>();
    hum.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{"hold", 0.5, true});
    sw_ = &lever.addComponent<StartSwitchScript>();
    sw_->timeToAction = 2.0f;
    sw_->timeToPauseAction = 5.0f;
    sw_->onAngle = kOnAngle;
    sw_->offAngle = kOffAngle;
    sw_->startSwitchSound = click;
    sw_->lightSwitch = light_;
    sw_->ekran = ekran_;
    sw_->ekran2 = ekran2_;
    // Stays null when the setup has no ads, so the switch has to cope with an unset field.
    sw_->ads = ads_;
  }

  void lookAtSwitch() { eye_->transform().setRotation(engine::identityRotation()); }
  void lookAway() { eye_->transform().setRotation(engine::euler(0.0f, 90.0f, 0.0f)); }
  void run(int frames) { scene_->runFrames(frames); }
  // Runs until the end of frame `frame` of the scene.
  void runTo(int frame) { run(frame - static_cast<int>(world().time().frameCount())); }

  World& world() { return scene_->world(); }
  bool humming() const { return sw_->object().getComponent<engine::SoundSource>()->isPlaying(); }
  bindings::VideoPlayer& player() { return *world().findFirst<bindings::VideoPlayer>(); }
  // Counts by exact name, so a copy has to keep the template's name. Inactive objects count too,
  // and the visitor returns true to go on to the next object.
  int clicks() {
    int n = 0;
    world().visitObjects(engine::Inactive::Include, [&](const Object& o) {
      n += o.name() == "Click";
      return true;
    });
    return n;
  }
  // The lever stands at Euler (angle, 180, 180).
  ::testing::AssertionResult leverAt(float angle) const {
    // Compares the rotations rather than their Euler angles, since one rotation can be written as
    // several Euler triples. The 0.01 degree limit is far below the 0.47 degrees of one frame, so
    // a lever that is one frame early or late fails.
    const float off = engine::angleBetween(sw_->transform().localRotation(),
                                           engine::euler(angle, 180.0f, 180.0f));
    if (off < 0.01f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the lever is " << off << " degrees from " << angle;
  }
  // The angle follows the share of the hold time reached: 0 s gives 30 degrees, 1 s gives 0 and 2
  // s gives -30.
  float leverAngleFor(float pressing) const {
    return engine::lerp(kOffAngle, kOnAngle, pressing / sw_->timeToAction);
  }

  // Declared before scene_ so that it captures from before the world is built until after it is
  // destroyed.
  LogCapture log_;
  std::unique_ptr<SceneWorld> scene_;
  Object* eye_ = nullptr;
  Object* light_ = nullptr;
  Object* ekran_ = nullptr;
  Object* ekran2_ = nullptr;
  Object* ads_ = nullptr;
  StartSwitchScript* sw_ = nullptr;
};

// The parameter says whether the scene has an Ads object; the film must start and the scene must
// change either way.
class StartSwitchAdsTest : public StartSwitchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartSwitchAdsTest, AGazeOfTheHoldTimeStartsTheFilmOnce) {
  open({.withAds = GetParam()});
  lookAtSwitch();
  run(1);
  EXPECT_FALSE(ekran_->activeSelf());
  EXPECT_FALSE(ekran2_->activeSelf());
  EXPECT_EQ(sw_->pressingTime, 0.0f) << "the first frame still counts as the pause";

  // Frames 2 to 128 are 127 gazed frames, so the timer stands at 127/64 s, one frame short of the
  // hold time, and nothing may have started yet.
  runTo(kStartFrame - 1);
  EXPECT_EQ(sw_->pressingTime, 127.0f * kFrame);
  EXPECT_TRUE(humming());
  EXPECT_EQ(sw_->counter, 0);
  EXPECT_FALSE(log_.contains("Play"));
  EXPECT_TRUE(light_->activeSelf());
  EXPECT_TRUE(leverAt(leverAngleFor(127.0f * kFrame)));

  // The 128th gazed frame brings the timer to exactly 2 s, and reaching the hold time is enough.
  // The timer is not reset by the start; it still reads 2 s at the end of that frame.
  run(1);
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_EQ(sw_->counter, 1);
  EXPECT_EQ(sw_->pressingTime, 2.0f);
  EXPECT_TRUE(leverAt(kOnAngle));
  EXPECT_TRUE(ekran_->activeSelf());
  EXPECT_TRUE(ekran2_->activeSelf());
  EXPECT_FALSE(light_->activeSelf());
  if (ads_) {
    EXPECT_FALSE(ads_->activeSelf());
  }
  EXPECT_EQ(clicks(), 1);
  EXPECT_EQ(sw_->lastActionTime, static_cast<float>(kStartFrame) * kFrame);
  // The player gets one more frame before it is asked whether the film is running.
  run(1);
  EXPECT_TRUE(player().isPlaying());
}

TEST_P(StartSwitchAdsTest, WhenThePauseRunsOutTheNextSceneComesHalfASecondLater) {
  open({.withAds = GetParam()});
  lookAtSwitch();
  runTo(kStartFrame);
  // With the gaze gone, no new hold can begin once the pause is over.
  lookAway();
  // At frame 449 the clock reads 449/64 s, exactly 5 s after the start at 129/64 s. The pause ends
  // only once that time is passed, so nothing has changed yet.
  runTo(kPauseOverFrame - 1);
  EXPECT_FALSE(light_->activeSelf());
  EXPECT_TRUE(ekran_->activeSelf());
  if (ads_) {
    EXPECT_FALSE(ads_->activeSelf());
  }

  run(1);
  EXPECT_TRUE(light_->activeSelf()) << "the room light comes back as the pause runs out";
  if (ads_) {
    EXPECT_TRUE(ads_->activeSelf());
  }
  EXPECT_TRUE(ekran_->activeSelf()) << "the screens stay as they are";
  EXPECT_EQ(world().activeSceneIndex(), 0);

  runTo(kLeaveFrame - 1);
  EXPECT_EQ(world().activeSceneIndex(), 0);
  run(1);
  EXPECT_EQ(world().activeSceneIndex(), 1);
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 0u);
}

// The generator gives each case a readable suffix in place of /0 and /1.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutAds, StartSwitchAdsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithAds" : "WithoutAds"; });

TEST_F(StartSwitchTest, AGazeThatLeavesEarlyDrainsFiveTimesAsFastAndStopsTheHumAtOnce) {
  open();
  lookAtSwitch();
  // Frames 2 to 65 are 64 gazed frames, which make exactly 1 s.
  runTo(65);
  ASSERT_EQ(sw_->pressingTime, 1.0f);
  ASSERT_TRUE(humming());

  lookAway();
  run(1);
  EXPECT_FALSE(humming()) << "the hold sound stops in the frame the gaze leaves";
  EXPECT_EQ(sw_->pressingTime, 1.0f - 5.0f * kFrame);
  EXPECT_TRUE(leverAt(leverAngleFor(1.0f - 5.0f * kFrame)));

  // Twelve frames of draining have now taken 60/64 s and left 4/64 s. The next step of 5/64 s
  // would go below zero, so the timer has to stop at 0 and the lever at its off angle.
  run(11);
  EXPECT_EQ(sw_->pressingTime, 1.0f - 60.0f * kFrame);
  run(1);
  EXPECT_EQ(sw_->pressingTime, 0.0f);
  EXPECT_TRUE(leverAt(kOffAngle));

  EXPECT_EQ(sw_->counter, 0);
  EXPECT_FALSE(log_.contains("Play"));
  EXPECT_FALSE(ekran_->activeSelf());
  EXPECT_TRUE(light_->activeSelf());
  EXPECT_TRUE(ads_->activeSelf()) << "ads is left as it was";
  EXPECT_EQ(clicks(), 0);
}

TEST_F(StartSwitchTest, AGazeThatReturnsMidDrainGoesOnFromWhatIsLeft) {
  open();
  lookAtSwitch();
  runTo(65);
  lookAway();
  // Six frames at 5/64 s each take 30/64 s off the full second. A switch that reset the timer on a
  // lost gaze would fail here.
  run(6);
  ASSERT_EQ(sw_->pressingTime, 1.0f - 30.0f * kFrame);

  // 2 s less the 34/64 s left: 94 more frames of gaze.
  lookAtSwitch();
  run(93);
  EXPECT_EQ(sw_->counter, 0);
  run(1);
  EXPECT_EQ(sw_->counter, 1);
  EXPECT_EQ(log_.count("Play"), 1u);
}

TEST_F(StartSwitchTest, AnOverlongFrameStartsTheFilmOnceWithTheLeverClamped) {
  open();
  lookAtSwitch();
  run(1);
  // One frame of 3 s overshoots the 2 s hold time. Without the clamp the lever would be carried to
  // 1.5 times its swing, at -60 degrees.
  scene_->clock().setFrameSeconds(3.0);
  run(1);
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_EQ(sw_->pressingTime, 2.0f);
  EXPECT_TRUE(leverAt(kOnAngle));
  EXPECT_EQ(clicks(), 1);

  scene_->clock().setFrameSeconds(1.0 / 64.0);
  // Ten normal frames stay well inside the 5 s pause, so the gaze that is still on the switch must
  // not start the film again.
  run(10);
  EXPECT_EQ(log_.count("Play"), 1u);
}

TEST_F(StartSwitchTest, GazingDuringThePauseNeitherFillsTheTimerNorHums) {
  open();
  lookAtSwitch();
  runTo(kStartFrame);
  float previous = sw_->pressingTime;
  // Checks each frame up to 449, the last one of the pause, because a short rise or hum in between
  // would not show in the final values. Equal values pass, since the timer stays at 0 once it has
  // drained.
  for (int frame = kStartFrame + 1; frame < kPauseOverFrame; ++frame) {
    run(1);
    ASSERT_FALSE(humming()) << "frame " << frame;
    ASSERT_LE(sw_->pressingTime, previous) << "frame " << frame;
    previous = sw_->pressingTime;
  }
  EXPECT_EQ(sw_->pressingTime, 0.0f);
  EXPECT_TRUE(leverAt(kOffAngle));
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_TRUE(ekran_->activeSelf());
  EXPECT_FALSE(light_->activeSelf());
}

TEST_F(StartSwitchTest, LeavingTheLastSceneOfTheBuildOrderIsRefusedAndTheCabinStays) {
  open({.scenesAfter = 0});
  lookAtSwitch();
  runTo(kStartFrame);
  lookAway();
  // Five frames beyond the moment of leaving, so the refused move lies in the past and the cabin
  // is seen to carry on.
  runTo(kLeaveFrame + 5);
  EXPECT_EQ(world().activeSceneIndex(), 0);
  EXPECT_NE(world().find("Switch"), nullptr);
  const auto errors = log_.lines(LogLevel::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(),
            "Scene with build index 1 couldn't be loaded because it is not in the build list");
}

TEST_F(StartSwitchTest, AnUnreadableFilmStartsNothingButTheSwitchCarriesOn) {
  open({.filmPath = "/nonexistent/cabin_film.mp4"});
  lookAtSwitch();
  // One frame past the start, as the player reports the bad path only when it tries to play. The
  // screens come on regardless of whether the film can be read.
  runTo(kStartFrame + 1);
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_TRUE(ekran_->activeSelf());
  EXPECT_FALSE(player().isPlaying());
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u) << "the player reports the film once";

  lookAway();
  runTo(kLeaveFrame);
  EXPECT_EQ(world().activeSceneIndex(), 1);
}

TEST_F(StartSwitchTest, WithoutAMainCameraTheSwitchIsNeverLookedAt) {
  open();
  // The tag is removed before the first frame runs, so the switch never gets to see a main camera.
  // 200 frames are more than the 129 a gaze would need.
  eye_->setTag("Untagged");
  run(200);
  EXPECT_EQ(sw_->pressingTime, 0.0f);
  EXPECT_EQ(sw_->counter, 0);
  EXPECT_EQ(log_.countLevel(LogLevel::Error), 1u) << "said once, not every frame";
}

}  // namespace
