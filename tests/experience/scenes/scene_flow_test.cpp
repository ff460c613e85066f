// The scene chain of content/scenes on the simulated phone, logic only (no renderer): the build
// order, the intro's fixed 10 s and its tap, the cabin's gaze switch and the way out to the ads
// scene and back. 60 frames a second.

#include <gtest/gtest.h>

#include <string>

#include "bindings/video/video_player.h"
#include "content/scenes/build_list.h"
#include "content/scenes/cabin_settings.h"
#include "engine/collider.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/camera.h"
#include "experience/baked_tracks.h"
#include "experience/start_switch_script.h"
#include "tests/experience/scenes/experience_phone.h"
#include "vr/vr_sensor.h"
#include "vr/zarvex_controller.h"

namespace {

using engine::LogCapture;
using experience_testing::ExperiencePhone;

TEST(BuildListTest, TheScenesComeInTheOrderStartIntroCabinAds) {
  const engine::SceneList scenes = content::buildList();
  ASSERT_EQ(scenes.count(), 4);
  EXPECT_EQ(scenes.at(content::kStartSceneIndex)->name, content::kStartSceneName);
  EXPECT_EQ(scenes.at(content::kIntroSceneIndex)->name, content::kIntroSceneName);
  EXPECT_EQ(scenes.at(content::kCabinSceneIndex)->name, content::kCabinSceneName);
  EXPECT_EQ(scenes.at(content::kAdsSceneIndex)->name, content::kAdsSceneName);
}

// The frame in which the intro loads the cabin, counted from the intro's first frame.
int framesUntilTheCabin(ExperiencePhone& phone) {
  return phone.runUntil(
      [&] { return phone.world().activeSceneIndex() == content::kCabinSceneIndex; }, 60 * 20);
}

TEST(IntroFlowTest, WithoutATapTheCabinLoadsTenSecondsAfterTheIntroStarts) {
  ExperiencePhone phone;
  phone.open(content::kIntroSceneIndex);
  phone.runFrames(1);
  EXPECT_TRUE(ZarvexController::initialized) << "the intro runs the head-tracking set-up";
  EXPECT_TRUE(ZarvexController::vrs);
  EXPECT_EQ(phone.world().device().orientation(), engine::ScreenOrientation::LandscapeLeft);

  phone.runFrames(598);
  auto* display = phone.world().findFirst<GameDisplayScript>();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->t, 1.0f);
  EXPECT_EQ(display->texT, 1.0f) << "the calibration picture is showing when the cabin comes";
  EXPECT_EQ(phone.world().activeSceneIndex(), content::kIntroSceneIndex);

  // The intro's first frame was frame 1 (1/60 s); 10 s later is frame 601.
  const int more = framesUntilTheCabin(phone);
  EXPECT_GE(more, 1);
  EXPECT_LE(more, 3);
  EXPECT_EQ(phone.world().time().timeScale(), 1.0f);
}

TEST(IntroFlowTest, ATapInTheFirstSecondLoadsTheCabinALittleOverThreeSecondsLater) {
  ExperiencePhone phone;
  phone.open(content::kIntroSceneIndex);
  phone.runFrames(30);
  phone.tap();
  EXPECT_EQ(phone.world().time().timeScale(), 100.0f);
  phone.runFrames(4);
  // The intro jumps to its 7 s state almost at once.
  auto* track = phone.world().findFirst<Main_Camera_Transform_localPosition>();
  ASSERT_NE(track, nullptr);
  EXPECT_GT(track->numFrame, 7.0f * 60.0f);
  EXPECT_EQ(phone.world().time().timeScale(), 1.0f) << "back to normal at 7 s of game clock";

  const int frames = 5 + framesUntilTheCabin(phone);
  EXPECT_GT(frames, 180) << "the last 3 s play at normal speed";
  EXPECT_LE(frames, 190);
  EXPECT_EQ(phone.world().time().timeScale(), 1.0f);
}

TEST(IntroFlowTest, ATapAfterSevenSecondsHurriesTheRestOfTheWaitAndTheCabinStartsAtNormalSpeed) {
  ExperiencePhone phone;
  phone.open(content::kIntroSceneIndex);
  phone.runSeconds(8.0);
  phone.tap();
  EXPECT_EQ(phone.world().activeSceneIndex(), content::kIntroSceneIndex);
  EXPECT_LE(framesUntilTheCabin(phone), 2);
  EXPECT_EQ(phone.world().time().timeScale(), 1.0f);
}

class CabinFlowTest : public ::testing::Test {
 protected:
  engine::Object& object(const char* name) {
    engine::Object* found = phone_->world().find(name, engine::Inactive::Include);
    EXPECT_NE(found, nullptr) << name;
    return *found;
  }
  StartSwitchScript& lightSwitch() {
    return *phone_->world().findFirst<StartSwitchScript>(engine::Inactive::Include);
  }
  bool eyeRestsOnTheSwitch() {
    const auto* eye = engine::render::Camera::main(phone_->world());
    const auto* target = lightSwitch().object().getComponent<engine::Collider>();
    return target->raycast({eye->transform().position(), eye->transform().forward()}, 100.0f)
        .has_value();
  }

  // Comes to the cabin from the intro, as the user does, lets the rig settle, then looks at the
  // switch until the film starts; answers the frames from the first one in which the gaze rested
  // on the switch.
  int gazeUntilTheFilmStarts() {
    phone_->open(content::kIntroSceneIndex);
    phone_->runUntil(
        [&] { return phone_->world().activeSceneIndex() == content::kCabinSceneIndex; }, 60 * 11);
    phone_->runSeconds(0.5);
    const engine::Vec3 target = lightSwitch().transform().position();
    phone_->lookAt(target);
    phone_->runFrames(2);
    phone_->lookAt(target);
    EXPECT_LE(phone_->runUntil([&] { return eyeRestsOnTheSwitch(); }, 10), 3);
    const int frames = phone_->runUntil([&] { return lightSwitch().counter > 0; }, 60 * 5);
    phone_->lookAhead();
    return frames;
  }

  LogCapture log_;
  std::unique_ptr<ExperiencePhone> phone_;
};

TEST_F(CabinFlowTest, ATwoSecondGazeStartsTheFilmAndTheAdsSceneComesHalfASecondAfterThePause) {
  phone_ = std::make_unique<ExperiencePhone>();
  const int gaze = gazeUntilTheFilmStarts();
  EXPECT_GE(gaze, 119);
  EXPECT_LE(gaze, 121);
  EXPECT_EQ(log_.count("Play"), 1u);
  EXPECT_TRUE(object("Ekran").activeSelf());
  EXPECT_TRUE(object("Ekran2").activeSelf());
  EXPECT_FALSE(object("RoomLight").activeSelf());
  phone_->runFrames(1);
  EXPECT_TRUE(phone_->world().findFirst<bindings::VideoPlayer>()->isPlaying());

  // The pause (the film and two seconds more) runs out, then 0.5 s pass before the ads scene.
  const double pause = content::kCabinSettings.timeToPauseAction;
  const int paused = phone_->runUntil([&] { return object("RoomLight").activeSelf(); },
                                      static_cast<int>(pause * 60.0) + 10);
  EXPECT_NEAR(paused, pause * 60.0, 2.0);
  EXPECT_TRUE(object("AdsSign").activeSelf());
  EXPECT_FALSE(phone_->world().findFirst<bindings::VideoPlayer>()->isPlaying())
      << "the film is over";

  const int leaving = phone_->runUntil(
      [&] { return phone_->world().activeSceneIndex() != content::kCabinSceneIndex; }, 120);
  EXPECT_GE(leaving, 29);
  EXPECT_LE(leaving, 31);
  EXPECT_EQ(phone_->world().activeSceneIndex(), content::kAdsSceneIndex);
  phone_->runFrames(1);
  EXPECT_EQ(phone_->world().activeSceneIndex(), content::kCabinSceneIndex)
      << "the ads scene, with no ads service, hands back to the cabin at once";
  EXPECT_EQ(lightSwitch().counter, 0) << "a new cabin waits for the next gaze";
  // The one error is the ads scene's own report that there is no ads service.
  for (const std::string& line : log_.lines(engine::LogLevel::Error))
    EXPECT_EQ(line, "Advertisement is Initialized False");
}

TEST_F(CabinFlowTest, AnUnreadableFilmLeavesTheScreensDarkButTheCabinRunsItsCourse) {
  content::ContentOptions options;
  options.filmPath = "/nonexistent/cabin_film.mp4";
  phone_ = std::make_unique<ExperiencePhone>(options);
  gazeUntilTheFilmStarts();
  EXPECT_EQ(log_.count("Play"), 1u);
  phone_->runFrames(1);
  EXPECT_FALSE(phone_->world().findFirst<bindings::VideoPlayer>()->isPlaying());
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u) << "the player names the film once";

  phone_->runUntil([&] { return phone_->world().activeSceneIndex() == content::kAdsSceneIndex; },
                   static_cast<int>(content::kCabinSettings.timeToPauseAction * 60.0) + 60);
  EXPECT_EQ(phone_->world().activeSceneIndex(), content::kAdsSceneIndex);
}

}  // namespace
