// The cabin's lighting effects without a graphics device: DynamicLightScript's sampling times
// and fades (a sample then takes tex2 as it stands, which the tests write), CabinFear's shake,
// LightSinus and AtrCam. 60 frames a second.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render/lamp.h"
#include "engine/render/render_target.h"
#include "engine/world.h"
#include "experience/atr_cam.h"
#include "experience/cabin_fear.h"
#include "experience/dynamic_light_script.h"
#include "experience/light_sinus.h"
#include "tests/experience/experience_test_support.h"

namespace {

using engine::Color;
using engine::LogCapture;
using engine::LogLevel;
using engine::Object;
using engine::Vec3;
using engine::World;
using engine::render::Lamp;
using experience_testing::SceneWorld;

// One sixtieth has no exact binary form, so this frame serves the tests that compare with a
// tolerance. The sampling tests use kExactFrame, where frame counts at a threshold come out exact.
constexpr double kFrame = 1.0 / 60.0;
using experience_testing::kExactFrame;
// 64 frames of 1/64 s are exactly 1 s of game clock.
constexpr int kFramesBefore = 64;
constexpr Color kOrange{0.9f, 0.5f, 0.1f, 1.0f};

// The largest difference in one of the three colour channels; alpha is left out.
float colourDistance(const Color& a, const Color& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class DynamicLightScriptTest : public ::testing::Test {
 protected:
  // The cabin comes after another scene, so its first frame is well past 0.5 s of game clock.
  void open(int lampCount) {
    // The world first runs an empty scene; the light and its lamps are then created in the running
    // world. rt and the lamps are filled in before the next runFrames, so the component's first
    // frame finds them in place.
    scene_ = std::make_unique<SceneWorld>([](World&) {}, 0, kExactFrame);
    scene_->runFrames(kFramesBefore);
    World& w = scene_->world();
    light_ = &w.createObject("FilmLight").addComponent<DynamicLightScript>();
    light_->rt = engine::render::RenderTarget::create(4, 4, false);
    for (int i = 0; i < lampCount; ++i) {
      Lamp& lamp = w.createObject("Lamp").addComponent<Lamp>();
      lamps_.push_back(&lamp);
      light_->lamps.emplace_back(lamp);
    }
  }
  // Runs frames until the next sample, returning how many it took.
  int runToNextSample() {
    const float last = light_->lastGetLight;
    int frames = 0;
    // A sample is recognised by lastGetLight changing. The cap ends the loop with 1000 if no
    // sample comes, instead of hanging the test.
    while (light_->lastGetLight == last && frames < 1000) {
      scene_->runFrames(1);
      ++frames;
    }
    return frames;
  }

  std::unique_ptr<SceneWorld> scene_;
  DynamicLightScript* light_ = nullptr;
  std::vector<Lamp*> lamps_;
};

TEST_F(DynamicLightScriptTest, LampsStartGreyAndTheFirstSampleIsTakenInTheFirstFrame) {
  open(2);
  scene_->runFrames(1);
  // 65 frames of 1/64 s are 1.015625 s, which a float holds exactly, so equality is fair here.
  EXPECT_EQ(light_->lastGetLight, static_cast<float>((kFramesBefore + 1) * kExactFrame));
  ASSERT_TRUE(light_->tex2);
  EXPECT_EQ(light_->tex2->width(), 4);
  EXPECT_EQ(light_->tex2->format(), engine::render::TextureFormat::RGB24);
  // From grey one sixth of the way to the first sample, the black of a fresh tex2.
  const Color expected = engine::lerp(DynamicLightScript::kNeutral, Color(0.0f, 0.0f, 0.0f, 1.0f),
                                      static_cast<float>(kExactFrame) / 0.1f);
  // The share is 0.015625 / 0.1 = 0.15625. As the target is black, each channel of the lamp should
  // be left with 0.84375 of its neutral value.
  for (Lamp* lamp : lamps_) EXPECT_LT(colourDistance(lamp->color, expected), 1e-6f);
}

TEST_F(DynamicLightScriptTest, TwoSamplesAreNeverCloserThanHalfASecondOfGameClock) {
  open(1);
  scene_->runFrames(1);
  // Runs for the given time as the frame clock counts it, without the time scale, and returns the
  // game-clock time of each new sample. The sample already taken is the starting value of last and
  // is not reported again.
  auto sampleTimes = [&](double realSeconds) {
    std::vector<float> times;
    const int frames = static_cast<int>(realSeconds / kExactFrame);
    float last = light_->lastGetLight;
    for (int i = 0; i < frames; ++i) {
      scene_->runFrames(1);
      // Stores the new time in last and in the list in one step, so the next comparison is against
      // this sample.
      if (light_->lastGetLight != last) times.push_back(last = light_->lastGetLight);
    }
    return times;
  };
  // 192 frames with 33 between samples give 5 samples. At four times the speed a frame is 0.0625 s
  // of game time, 9 frames exceed half a second, and the same 192 frames give over 20.
  const auto normal = sampleTimes(3.0);
  scene_->world().time().setTimeScale(4.0f);
  const auto fast = sampleTimes(3.0);
  // The first sample leads the list so that the gap to the second is checked too, and appending
  // fast after normal also checks the gap across the change of speed.
  std::vector<float> all{static_cast<float>((kFramesBefore + 1) * kExactFrame)};
  all.insert(all.end(), normal.begin(), normal.end());
  all.insert(all.end(), fast.begin(), fast.end());
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i] - all[i - 1], 0.5f);
  EXPECT_GE(fast.size(), 3 * normal.size()) << "more samples per real second when sped up";
}

TEST_F(DynamicLightScriptTest, ASteadyColourBringsEveryLampToItWithinAFewTenthsOfASecond) {
  open(3);
  scene_->runFrames(1);
  // The first sample has already been taken, so this colour reaches the lamps at the next one;
  // hence the wait before measuring.
  light_->tex2->setPixel(0, 0, kOrange);
  runToNextSample();
  // 25 frames, fewer than the 33 between samples, so the lamps are still fading towards the sample
  // just taken.
  scene_->runFrames(static_cast<int>(0.4 / kExactFrame));
  // Read back instead of using kOrange: RGB24 keeps eight bits a channel, and 0.9 * 255 = 229.5 is
  // not a whole step.
  const Color sampled = light_->tex2->getPixel(0, 0);
  for (Lamp* lamp : lamps_) EXPECT_LT(colourDistance(lamp->color, sampled), 0.02f);
}

TEST_F(DynamicLightScriptTest, AFrameOfATenthOfASecondSetsTheLampsAtOnce) {
  open(1);
  scene_->runFrames(1);
  light_->tex2->setPixel(0, 0, kOrange);
  // The fade moves by frame time over 0.1 s, so a frame of 0.1 s covers the whole way within the
  // frame that takes the sample.
  scene_->clock().setFrameSeconds(0.1);
  runToNextSample();
  EXPECT_LT(colourDistance(lamps_[0]->color, light_->tex2->getPixel(0, 0)), 1e-6f);
}

TEST_F(DynamicLightScriptTest, WithNoLampsTheSamplingStillRuns) {
  // Created before the scene so that errors logged while it is being set up are counted as well.
  LogCapture log;
  open(0);
  scene_->runFrames(1);
  // 32 frames make 0.5 s exactly, which is not yet more than the least time between samples.
  EXPECT_EQ(runToNextSample(), 33);
  EXPECT_TRUE(light_->newColor.empty());
  EXPECT_EQ(log.countLevel(LogLevel::Error), 0u);
}

TEST(FearTest, TheShakeFunctionAtKnownTimes) {
  struct Case {
    float t;
    float fear;
  };
  const float pi = 3.1415927f;
  // The cases at 0 and 1 expect an extra 1 on top of the sine, those at 0.25 and 0.5 none. At t =
  // 1 that gives -0.951 + 1 = 0.049.
  for (const Case& c :
       {Case{0.0f, 1.0f}, Case{0.5f, std::sin(0.7f * pi)}, Case{0.25f, std::sin(0.35f * pi)},
        Case{1.0f, std::sin(1.4f * pi) + 1.0f}}) {
    EXPECT_NEAR(CabinFear::Fear(c.t), c.fear, 1e-5f) << "t = " << c.t;
  }
  // A literal beside the formula, sin(126 degrees), so the test does not rest on its own
  // arithmetic alone.
  EXPECT_NEAR(CabinFear::Fear(0.5f), 0.809017f, 1e-5f);
}

class CabinFearTest : public ::testing::Test {
 protected:
  static constexpr Vec3 kPosition{1.0f, 2.0f, 3.0f};
  static constexpr Vec3 kAngles{10.0f, 20.0f, 30.0f};

  // The cabin gets its pose and the lamp its colour inside the builder, before the first frame, so
  // the component starts from kPosition, kAngles and a grey lamp.
  void SetUp() override {
    scene_ = std::make_unique<SceneWorld>(
        [this](World& w) {
          lamp_ = &w.createObject("Lamp").addComponent<Lamp>();
          lamp_->color = {0.1f, 0.1f, 0.1f, 1.0f};
          cabin_ = &w.createObject("Cabin");
          cabin_->transform().setPosition(kPosition);
          cabin_->transform().setLocalEulerAngles(kAngles);
          fear_ = &cabin_->addComponent<CabinFear>();
          fear_->l = *lamp_;
        },
        0, kFrame);
  }
  float displacement() const {
    return glm::length(cabin_->transform().position() - fear_->initPos);
  }
  // Takes the maximum over the frames because the shake swings through small values, and a single
  // frame could catch it there. The world is left that many frames further on.
  float largestDisplacement(int frames) {
    float largest = 0.0f;
    for (int i = 0; i < frames; ++i) {
      scene_->runFrames(1);
      largest = std::max(largest, displacement());
    }
    return largest;
  }

  std::unique_ptr<SceneWorld> scene_;
  Lamp* lamp_ = nullptr;
  Object* cabin_ = nullptr;
  CabinFear* fear_ = nullptr;
};

TEST_F(CabinFearTest, ASteadyLampLeavesTheCabinExactlyWhereItStarted) {
  scene_->runFrames(180);
  // Without a change of colour the offset is zero, so the position must be bit for bit the same;
  // the rotation goes through Euler angles and gets a little slack.
  EXPECT_EQ(cabin_->transform().position(), kPosition);
  EXPECT_LT(engine::angleBetween(cabin_->transform().localRotation(), engine::eulerToQuat(kAngles)),
            1e-3f);
}

TEST_F(CabinFearTest, AJumpInTheLampsColourShakesTheCabinByTheFormulaAndItSettles) {
  // A second of steady colour comes first, so the jump is measured from grey. The single frame
  // afterwards catches the shake before it has begun to fade.
  scene_->runFrames(60);
  lamp_->color = {0.9f, 0.6f, 0.1f, 1.0f};
  scene_->runFrames(1);
  // d = 0.8 + 0.5 + 0 from the steady colour the cabin had seen so far.
  const float d = 1.3f;
  // Read after the frame has run, since the shake depends on the game time of that frame.
  const float now = static_cast<float>(scene_->world().time().time());
  // Each axis reads the same function at its own time offset, so the three do not move in step.
  const Vec3 fear{CabinFear::Fear(now), CabinFear::Fear(now + 0.52f), CabinFear::Fear(now + 11.0f)};
  const Vec3 expected = kPosition + 0.01f * d * fear;
  EXPECT_LT(glm::length(cabin_->transform().position() - expected), 1e-5f);
  // The angles take d * fear in full, up to a few degrees, while the position takes a hundredth of
  // it: 0.013 units for each unit of fear.
  EXPECT_LT(engine::angleBetween(cabin_->transform().localRotation(),
                                 engine::eulerToQuat(kAngles + d * fear)),
            1e-2f);

  const float shaking = largestDisplacement(60);
  // Also gives the 5 percent limit below a meaningful size; against a shake near zero it would say
  // little.
  EXPECT_GT(shaking, 0.005f);
  scene_->runFrames(60 * 4);
  EXPECT_LT(largestDisplacement(60), 0.05f * shaking) << "settled once lastC has caught up";
}

TEST(LightSinusTest, TheLampPulsesBetweenHalfAndThreeAndAHalf) {
  Lamp* lamp = nullptr;
  SceneWorld scene(
      [&](World& w) {
        Object& o = w.createObject("PulseLamp");
        lamp = &o.addComponent<Lamp>();
        o.addComponent<LightSinus>();
      },
      0, kFrame);
  // 120 frames are 2 s, a little over three periods of 0.63 s, so both 0.5 and 3.5 are approached
  // several times.
  for (int i = 0; i < 120; ++i) {
    scene.runFrames(1);
    const float now = static_cast<float>(scene.world().time().time());
    ASSERT_NEAR(lamp->intensity, 1.5f * std::sin(10.0f * now) + 2.0f, 1e-5f);
  }
}

// The head's starting yaw in degrees and whether the rig should move for it.
struct AtrCase {
  float yaw;
  bool turns;
};

class AtrCamTest : public ::testing::TestWithParam<AtrCase> {};

TEST_P(AtrCamTest, PullsSmallTurnsBackAndLetsLargeOnesBe) {
  const AtrCase c = GetParam();
  Object* rig = nullptr;
  AtrCam* atr = nullptr;
  SceneWorld scene(
      [&](World& w) {
        // The component sits on the child, but the correction is applied to the parent, so the
        // test reads the two transforms separately.
        rig = &w.createObject("Rig");
        Object& head = rig->addChild("Head");
        head.transform().setLocalEulerAngles({0.0f, c.yaw, 0.0f});
        atr = &head.addComponent<AtrCam>();
      },
      0, kFrame);
  scene.runFrames(1);
  // The signed way back to forward: -29 for a yaw of 29.
  const float ang = engine::deltaAngle(c.yaw, 0.0f);
  EXPECT_NEAR(atr->ang, ang, 1e-4f);
  const float turned = engine::deltaAngle(0.0f, rig->transform().eulerAngles().y);
  if (c.turns) {
    // For a yaw of 29 this is -29 / 60 * (29 - 180) * -0.005, about -0.365 degrees, so the head's
    // yaw in the world drops to about 28.6.
    const float expected = ang * static_cast<float>(kFrame) * (std::abs(ang) - 180.0f) * -0.005f;
    EXPECT_NEAR(turned, expected, 1e-4f);
    const float headYaw = engine::deltaAngle(0.0f, atr->transform().eulerAngles().y);
    EXPECT_LT(std::abs(headYaw), std::abs(c.yaw)) << "the view comes back towards forward";
  } else {
    // Exact, because a rig that is left alone keeps its starting rotation.
    EXPECT_EQ(turned, 0.0f);
  }
}

// 29 and 30 with both signs mark the limit: 30 itself already counts as a large turn.
INSTANTIATE_TEST_SUITE_P(Angles, AtrCamTest,
                         ::testing::Values(AtrCase{29.0f, true}, AtrCase{-29.0f, true},
                                           AtrCase{30.0f, false}, AtrCase{-30.0f, false},
                                           AtrCase{5.0f, true}, AtrCase{120.0f, false}),
                         [](const auto& info) {
                           const float yaw = info.param.yaw;
                           // Test names take letters, digits and underscores, so the minus sign is
                           // spelled out; without it 29 and -29 would share a name.
                           return std::string(yaw < 0.0f ? "Minus" : "") +
                                  std::to_string(static_cast<int>(std::abs(yaw))) + "Degrees";
                         });

}  // namespace
