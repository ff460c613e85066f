// The intro's baked tracks: the keyframe tables pass through every hold and point of the
// recorded flight, and the seven track components play them back on the game clock.

#include "experience/baked_tracks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/world.h"
#include "experience/game_display_script.h"
#include "experience/intro_keyframes.h"
#include "tests/experience/experience_test_support.h"

namespace {

using engine::Object;
using engine::World;
using experience_testing::SceneWorld;

// A run of keyframes that share one value. Both ends are inclusive, so {0, 101, ...} covers 102
// keyframes, and a single point of the flight is written with from equal to to, as in {381, 381,
// ...}.
struct Vector3Hold {
  int from;
  int to;
  Vector3Keyframe value;
};
// The four components are compared one by one, so the sign matters: the negated quaternion is the
// same rotation but would fail against this value.
struct QuaternionHold {
  int from;
  int to;
  QuaternionKeyframe value;
};
struct FloatHold {
  int from;
  int to;
  float value;
};

// The type of the table picks the overload, and the braced list at the call then becomes the
// matching vector of holds. Keyframes that no hold names are not looked at here. The ranges are
// used directly as indices, so from and to must lie inside the table.
void expectHolds(const IntroKeyframes<Vector3Keyframe>& table,
                 const std::vector<Vector3Hold>& holds) {
  for (const auto& h : holds)
    for (int k = h.from; k <= h.to; ++k) {
      const auto& key = table[static_cast<std::size_t>(k)];
      EXPECT_FLOAT_EQ(key.x, h.value.x) << "keyframe " << k;
      EXPECT_FLOAT_EQ(key.y, h.value.y) << "keyframe " << k;
      EXPECT_FLOAT_EQ(key.z, h.value.z) << "keyframe " << k;
    }
}

void expectHolds(const IntroKeyframes<QuaternionKeyframe>& table,
                 const std::vector<QuaternionHold>& holds) {
  for (const auto& h : holds)
    for (int k = h.from; k <= h.to; ++k) {
      const auto& key = table[static_cast<std::size_t>(k)];
      EXPECT_FLOAT_EQ(key.x, h.value.x) << "keyframe " << k;
      EXPECT_FLOAT_EQ(key.y, h.value.y) << "keyframe " << k;
      EXPECT_FLOAT_EQ(key.z, h.value.z) << "keyframe " << k;
      EXPECT_FLOAT_EQ(key.w, h.value.w) << "keyframe " << k;
    }
}

// EXPECT_FLOAT_EQ allows four units in the last place, which around 0.0f is next to nothing, so a
// hold at zero accepts no visible amount of fade.
void expectHolds(const IntroKeyframes<float>& table, const std::vector<FloatHold>& holds) {
  for (const auto& h : holds)
    for (int k = h.from; k <= h.to; ++k)
      EXPECT_FLOAT_EQ(table[static_cast<std::size_t>(k)], h.value) << "keyframe " << k;
}

TEST(IntroKeyframesTest, TheCameraPassesEveryHoldAndPointOfTheFlight) {
  // The gaps, such as keyframes 102 to 137, are the moving stretches;
  // BetweenTheHoldsTheTracksMoveWithoutJumps bounds the steps there.
  expectHolds(mainCameraPositionKeyframes(), {
                                                 {0, 101, {0.0f, -0.1f, -6.0f}},
                                                 {138, 151, {-3.32f, 5.95f, -6.44f}},
                                                 {251, 356, {-8.53f, 0.8f, -6.0f}},
                                                 {381, 381, {-8.539999f, 0.0f, -8.048965f}},
                                                 {431, 559, {-8.539999f, 0.0f, -5.91f}},
                                             });
  expectHolds(mainCameraRotationKeyframes(),
              {
                  {0, 101, {0.0f, 0.0f, 0.0f, 1.0f}},
                  {150, 150, {0.405947f, -0.235435f, 0.109068f, 0.876289f}},
                  {251, 351, {0.119145f, 0.0f, 0.0f, 0.992877f}},
                  {378, 559, {0.0f, 0.0f, 0.0f, 1.0f}},
              });
  // The largest tilt (the smallest w) lies between 137 and 151.
  const auto& rotation = mainCameraRotationKeyframes();
  // w is the cosine of half the turn, so the smallest |w| marks the largest tilt: 0.876289 at
  // keyframe 150 is about 57.6 degrees, 0.992877 in the later hold about 13.7. Taking abs makes q
  // and -q count alike, and the strict comparison keeps the first of equal keyframes.
  std::size_t steepest = 0;
  for (std::size_t k = 0; k < rotation.size(); ++k)
    if (std::abs(rotation[k].w) < std::abs(rotation[steepest].w)) steepest = k;
  EXPECT_GE(steepest, 137u);
  EXPECT_LE(steepest, 151u);
}

TEST(IntroKeyframesTest, ThePhonePassesEveryHoldAndPointOfTheFlight) {
  expectHolds(phonePositionKeyframes(), {
                                            {0, 100, {0.872f, 0.0f, 0.0f}},
                                            {136, 150, {0.542f, 0.0f, 0.0f}},
                                            {218, 218, {-0.00232f, 0.0f, 0.0f}},
                                            {380, 559, {0.02f, 0.0f, 0.0f}},
                                        });
  const auto& position = phonePositionKeyframes();
  // x swings below its final 0.02, down to -0.00232, and then comes back. The >= lets keyframe 218
  // pass against itself and permits ties with it.
  for (std::size_t k = 0; k < position.size(); ++k)
    EXPECT_GE(position[k].x, position[218].x) << "the smallest x is at keyframe 218, not " << k;
  expectHolds(phoneRotationKeyframes(), {
                                            {0, 49, {-0.707106f, 0.0f, -0.001327f, 0.707106f}},
                                            {101, 559, {-0.5f, -0.5f, 0.5f, 0.5f}},
                                        });
  // The table holds a number for each keyframe, nonzero for shown. Comparing with k <= 400 pins
  // both sides of the switch: 400 is the last shown keyframe and 401 the first hidden one.
  const auto& visible = phoneVisibleKeyframes();
  for (int k = 0; k < kIntroKeyframeCount; ++k)
    EXPECT_EQ(visible[static_cast<std::size_t>(k)] != 0, k <= 400) << "keyframe " << k;
}

TEST(IntroKeyframesTest, TheFadeAndThePictureRiseThroughTheirPoints) {
  // The points pin the slow start and the slow finish of the rise. Keyframes 355 to 367 have no
  // expected value and are held to a rise without a dip by the loop below.
  expectHolds(fadeKeyframes(), {
                                   {0, 351, 0.0f},
                                   {352, 352, 0.000228f},
                                   {353, 353, 0.012067f},
                                   {354, 354, 0.040338f},
                                   {368, 368, 0.975303f},
                                   {369, 369, 0.995863f},
                                   {370, 559, 1.0f},
                               });
  expectHolds(pictureKeyframes(), {
                                      {0, 464, 0.0f},
                                      {465, 465, 0.00137f},
                                      {466, 466, 0.009795f},
                                      {467, 467, 0.025383f},
                                      {490, 490, 0.989796f},
                                      {491, 491, 0.99847f},
                                      {492, 559, 1.0f},
                                  });
  // Both tables have the same type, so one loop can walk their addresses. It starts at 1 because
  // each keyframe is compared with the one before; keyframe 0 is already pinned to zero by the
  // holds above.
  for (const auto* table : {&fadeKeyframes(), &pictureKeyframes()})
    for (std::size_t k = 1; k < table->size(); ++k) {
      EXPECT_GE((*table)[k], (*table)[k - 1]) << "keyframe " << k << " never goes back";
      EXPECT_LE((*table)[k], 1.0f);
    }
}

// A fault in a curve (a knot in the wrong place, a wrong slope) shows as a jump between two
// keyframes or a rotation that is no longer a rotation.
TEST(IntroKeyframesTest, BetweenTheHoldsTheTracksMoveWithoutJumps) {
  for (const auto* table : {&mainCameraPositionKeyframes(), &phonePositionKeyframes()})
    for (std::size_t k = 1; k < table->size(); ++k) {
      const auto& a = (*table)[k - 1];
      const auto& b = (*table)[k];
      // The distance moved in one keyframe. The camera's climb from keyframe 101 to 138 covers
      // about 6.9 units in 37 steps, 0.19 on average, so 0.35 leaves room for easing while a
      // misplaced knot stands out.
      const float step = glm::length(engine::Vec3(b.x - a.x, b.y - a.y, b.z - a.z));
      EXPECT_LT(step, 0.35f) << "keyframe " << k;
    }
  for (const auto* table : {&mainCameraRotationKeyframes(), &phoneRotationKeyframes()})
    for (std::size_t k = 0; k < table->size(); ++k) {
      const auto& q = (*table)[k];
      EXPECT_NEAR(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w), 1.0f, 1e-5f);
      // Keyframe 0 has no predecessor to step from, but the loop still starts there so that its
      // length is checked as well.
      if (k == 0) continue;
      const auto& p = (*table)[k - 1];
      // The phone turns by about 90 degrees between keyframes 49 and 101, some 1.7 degrees a step,
      // so the limit leaves room for easing here too.
      EXPECT_LT(engine::angleBetween(engine::quatXYZW(p.x, p.y, p.z, p.w),
                                     engine::quatXYZW(q.x, q.y, q.z, q.w)),
                4.0f)
          << "keyframe " << k;
    }
}

// The intro's camera and phone with their tracks, on a clock the test steps.
class TrackPlaybackTest : public ::testing::Test {
 protected:
  // Builds the scene and leaves it before its first frame. firstFrame is the length of the frames
  // until a test changes it on the clock; tests that need an exact later position pass 0.25 and
  // set the next frame's length themselves.
  void open(double firstFrame = 1.0 / 60.0) {
    // The builder runs inside the SceneWorld constructor, so the member pointers it fills are
    // ready when open returns. Each track is added to the same object as the component it drives.
    scene_ = std::make_unique<SceneWorld>(
        [this](World& w) {
          Object& camera = w.createObject("Main Camera");
          display_ = &camera.addComponent<GameDisplayScript>();
          display_->mat = engine::render::Material::create("unlit");
          cameraPosition_ = &camera.addComponent<Main_Camera_Transform_localPosition>();
          cameraRotation_ = &camera.addComponent<Main_Camera_Transform_localRotation>();
          fade_ = &camera.addComponent<Main_Camera_GameDisplayScript_t>();
          picture_ = &camera.addComponent<Main_Camera_GameDisplayScript_texT>();
          phone_ = &w.createObject("phone");
          renderer_ = &phone_->addComponent<engine::render::MeshRenderer>();
          phonePosition_ = &phone_->addComponent<phone_Transform_localPosition>();
          phoneRotation_ = &phone_->addComponent<phone_Transform_localRotation>();
          visible_ = &phone_->addComponent<phone_Renderer_enabled>();
          camera_ = &camera;
        },
        0, firstFrame);
  }
  // The playback positions in keyframes, fractions included. Index 0 is the camera's position
  // track, which ASpedUpClockPlaysEveryTrackFasterInStep uses as the reference for the others.
  std::array<float, 7> frames() const {
    return {cameraPosition_->numFrame, cameraRotation_->numFrame, fade_->numFrame,
            picture_->numFrame,        phonePosition_->numFrame,  phoneRotation_->numFrame,
            visible_->numFrame};
  }
  // Every track at keyframe k exactly.
  void expectAtKeyframe(std::size_t k) const {
    const auto& p = mainCameraPositionKeyframes()[k];
    // Positions and fades are compared exactly, because on a whole keyframe there is nothing to
    // blend. Rotations get a small angle of slack. This makes the helper usable just where
    // numFrame is a whole number.
    EXPECT_EQ(camera_->transform().localPosition(), engine::Vec3(p.x, p.y, p.z));
    const auto& q = mainCameraRotationKeyframes()[k];
    EXPECT_LT(engine::angleBetween(camera_->transform().localRotation(),
                                   engine::quatXYZW(q.x, q.y, q.z, q.w)),
              1e-3f);
    const auto& pp = phonePositionKeyframes()[k];
    EXPECT_EQ(phone_->transform().localPosition(), engine::Vec3(pp.x, pp.y, pp.z));
    const auto& pq = phoneRotationKeyframes()[k];
    EXPECT_LT(engine::angleBetween(phone_->transform().localRotation(),
                                   engine::quatXYZW(pq.x, pq.y, pq.z, pq.w)),
              1e-3f);
    EXPECT_EQ(display_->t, fadeKeyframes()[k]);
    EXPECT_EQ(display_->texT, pictureKeyframes()[k]);
    EXPECT_EQ(renderer_->enabled(), phoneVisibleKeyframes()[k] != 0);
  }

  // Owns the world and with it the objects and components below; the raw pointers are borrowed and
  // hold good while this scene lives.
  std::unique_ptr<SceneWorld> scene_;
  Object* camera_ = nullptr;
  Object* phone_ = nullptr;
  GameDisplayScript* display_ = nullptr;
  engine::render::MeshRenderer* renderer_ = nullptr;
  Main_Camera_Transform_localPosition* cameraPosition_ = nullptr;
  Main_Camera_Transform_localRotation* cameraRotation_ = nullptr;
  Main_Camera_GameDisplayScript_t* fade_ = nullptr;
  Main_Camera_GameDisplayScript_texT* picture_ = nullptr;
  phone_Transform_localPosition* phonePosition_ = nullptr;
  phone_Transform_localRotation* phoneRotation_ = nullptr;
  phone_Renderer_enabled* visible_ = nullptr;
};

TEST_F(TrackPlaybackTest, TheFirstFrameAppliesTheFirstKeyframe) {
  open();
  scene_->runFrames(1);
  // Playback starts at the first frame the tracks see, so the length of that frame does not count
  // and the position is exactly 0.
  for (float n : frames()) EXPECT_EQ(n, 0.0f);
  expectAtKeyframe(0);
}

TEST_F(TrackPlaybackTest, ExactlyOnAKeyframeThatKeyframeIsApplied) {
  open(0.25);
  scene_->runFrames(1);
  // The first frame put the tracks at 0, so the second one's length alone decides where they land:
  // 200 keyframe times give 200.
  scene_->clock().setFrameSeconds(
      200.0f *
      BakedTrack<phone_Renderer_enabled, std::uint8_t, engine::render::MeshRenderer>::kDeltaTime);
  scene_->runFrames(1);
  // An ASSERT, since a position that is slightly off would make every exact comparison in
  // expectAtKeyframe fail and hide the cause.
  for (float n : frames()) ASSERT_EQ(n, 200.0f);
  expectAtKeyframe(200);
}

TEST_F(TrackPlaybackTest, BetweenKeyframesTheValuesBlend) {
  open(0.25);
  scene_->runFrames(1);
  // A quarter of the way from keyframe 360 to 361. Both the fade (between 354 and 368) and the
  // camera (between 356 and 381) are moving there, so a track that snapped to a keyframe would
  // show.
  scene_->clock().setFrameSeconds(360.25f * Main_Camera_GameDisplayScript_t::kDeltaTime);
  scene_->runFrames(1);
  ASSERT_EQ(fade_->numFrame, 360.25f);
  EXPECT_FLOAT_EQ(display_->t, engine::lerp(fadeKeyframes()[360], fadeKeyframes()[361], 0.25f));
  const auto& a = mainCameraPositionKeyframes()[360];
  const auto& b = mainCameraPositionKeyframes()[361];
  const engine::Vec3 expected =
      engine::lerp(engine::Vec3(a.x, a.y, a.z), engine::Vec3(b.x, b.y, b.z), 0.25f);
  EXPECT_LT(glm::length(camera_->transform().localPosition() - expected), 1e-5f);
  EXPECT_TRUE(renderer_->enabled()) << "the phone takes the earlier keyframe";
}

TEST_F(TrackPlaybackTest, LongAfterTheEndTheLastKeyframeHolds) {
  open();
  // 1200 frames, or 20 s, while the 560 keyframes last a little over 9 s at one keyframe per
  // sixtieth of a second.
  scene_->runFrames(60 * 20);
  // The position is held just short of 559, so the blend still runs from keyframe 558 to 559 and
  // has no need of a keyframe 560. Both lie in the final holds, which is why the result is the
  // last keyframe's value.
  for (float n : frames()) EXPECT_EQ(n, 558.99f);
  const auto& p = mainCameraPositionKeyframes()[559];
  EXPECT_LT(glm::length(camera_->transform().localPosition() - engine::Vec3(p.x, p.y, p.z)), 1e-5f);
  EXPECT_FLOAT_EQ(display_->t, 1.0f);
  EXPECT_FLOAT_EQ(display_->texT, 1.0f);
  EXPECT_FALSE(renderer_->enabled());
}

TEST_F(TrackPlaybackTest, AStalledFrameJumpsStraightToTheHeldEnd) {
  open();
  scene_->runFrames(1);
  // One 30 s frame passes the whole recording. The tracks must land on the held end from the
  // elapsed time, without playing the keyframes between.
  scene_->clock().setFrameSeconds(30.0);
  scene_->runFrames(1);
  for (float n : frames()) EXPECT_EQ(n, 558.99f);
  const auto& q = phoneRotationKeyframes()[559];
  EXPECT_LT(engine::angleBetween(phone_->transform().localRotation(),
                                 engine::quatXYZW(q.x, q.y, q.z, q.w)),
            1e-3f);
  EXPECT_FLOAT_EQ(display_->texT, 1.0f);
}

TEST_F(TrackPlaybackTest, ThePhoneIsShownUntilKeyframe401AndHiddenFromThenOn) {
  open();
  // The first frame is keyframe 0, so 395 frames reach about keyframe 394, and the twelve that
  // follow pass 401 one keyframe at a time.
  scene_->runFrames(395);
  for (int i = 0; i < 12; ++i) {
    scene_->runFrames(1);
    // Compared with the track's own position, not a frame number, because summed sixtieths can
    // land a hair on either side of 401. At 400.9 the phone is still shown.
    EXPECT_EQ(renderer_->enabled(), visible_->numFrame < 401.0f) << "at " << visible_->numFrame;
  }
  EXPECT_FALSE(renderer_->enabled());
}

TEST_F(TrackPlaybackTest, ASpedUpClockPlaysEveryTrackFasterInStep) {
  open();
  scene_->runFrames(1);
  scene_->world().time().setTimeScale(100.0f);
  // Two frames of 100/60 s of game time make 3.33 s, which is 200 keyframes.
  scene_->runFrames(2);
  const auto n = frames();
  EXPECT_NEAR(n[0], 200.0f, 0.01f);
  // Exact equality: the tracks share one clock and one starting frame, so rounding has to hit all
  // seven alike.
  for (float each : n) EXPECT_EQ(each, n[0]);
}

}  // namespace
