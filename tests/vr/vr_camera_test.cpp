// The rig component in a running world with a scripted sensor library: what Init builds and
// schedules, the head update's yaw integration, bias ring, compass pull and failure paths.

#include "vr/vr_camera.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render/camera.h"
#include "tests/support/vr_test_support.h"
#include "vr/change_camera_eye.h"
#include "vr/new_lens_correction.h"
#include "vr/vr_camera_hooks.h"
#include "vr/vr_sensor.h"
#include "vr/zarvex_controller.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using vr_testing::Phone;

int countObjectsNamed(const engine::World& world, const std::string& name) {
  int count = 0;
  // Inactive objects are included, since a switched-off duplicate is still a duplicate. Returning
  // true keeps the visit going past the first match.
  world.visitObjects(engine::Inactive::Include, [&](const engine::Object& o) {
    count += o.name() == name ? 1 : 0;
    return true;
  });
  return count;
}

TEST(VRCameraInit, BuildsTheRigOnItsFirstFrame) {
  // The capture comes before the phone and the rig, because Init logs during the very first frame.
  LogCapture log;
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();

  EXPECT_TRUE(rig.initialized);
  EXPECT_TRUE(log.contains("Warning plane off - True"));
  EXPECT_TRUE(log.contains("UseCorrection: True"));
  ASSERT_EQ(rig.cameras.size(), 2u);
  EXPECT_EQ(rig.cameras[0]->object().name(), "LeftEye");
  EXPECT_EQ(rig.cameras[1]->object().name(), "RightEye");
  for (auto& eye : rig.cameras) {
    // Exactly one layout component per eye: two would both place the same camera.
    EXPECT_EQ(eye->object().getComponents<ChangeCameraEye>().size(), 1u);
    EXPECT_TRUE(eye->object().getComponent<NewLensCorrection>()->useDistortion);
  }
  EXPECT_EQ(&*rig.vrCameraLocal, rig.transform().find("VRCamera"));
  engine::Transform* menu = rig.transform().findPath("VRCamera/VR_UI_dummyCamera");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->localPosition(), engine::Vec3(0.0f));
  EXPECT_EQ(menu->localRotation(), engine::identityRotation());
  // The low depth draws this camera before the eyes, so its clear lies under their pictures
  // instead of wiping them.
  EXPECT_EQ(menu->object().getComponent<engine::render::Camera>()->depth, -100.0f);

  // ZarvexController's state is static, shared by the whole process. Init publishes the rig, its
  // settings and the sensor bridge there, and later frames read them from there.
  EXPECT_EQ(ZarvexController::vrCamera.get(), &rig);
  EXPECT_TRUE(ZarvexController::initialized);
  EXPECT_TRUE(ZarvexController::useAntiDrift);
  EXPECT_FALSE(ZarvexController::useCompassForAntiDrift);
  EXPECT_EQ(ZarvexController::dpi, 420.0f);
  ASSERT_TRUE(ZarvexController::vrs);
  EXPECT_EQ(phone.world().device().sleepTimeout(), engine::SleepTimeout::NeverSleep);
  EXPECT_EQ(phone.world().device().orientation(), engine::ScreenOrientation::LandscapeLeft);
  // The bridge made by this Init starts next frame, so this frame's head update was skipped.
  EXPECT_EQ(rig.FPStimeleft, rig.FPSupdateInterval);
  EXPECT_EQ(log.count("VRCamera: the sensor bridge holds no sensor library object; head update "
                      "skipped"),
            1u);
  // Both calls are pending after Init: the one-off recentring and the repeating bias calculation.
  // The warning plane has already been switched off on this phone with a gyroscope, so no delayed
  // call is needed for it.
  EXPECT_TRUE(rig.isCallPending("SensorCalibration"));
  EXPECT_TRUE(rig.isCallPending("RecalculateGyroBias"));
  EXPECT_FALSE(rig.isCallPending("OffWarningPlane"));

  // The sensor bridge starts on the next frame and activates the library once.
  phone.world().runFrame();
  // The count shows that starting the bridge, and not creating it, is what activates the library.
  EXPECT_EQ(phone.library().activations, 1);
  EXPECT_TRUE(ZarvexController::vrs->_ao.has_value());
}

TEST(VRCameraInit, SecondInitCreatesNothingTwice) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  // Init is repeated at once and again after a second, when its objects exist and its calls are
  // running. It has to find them instead of creating them: a second schedule would roughly double
  // the count of five below.
  rig.Init();
  (void)rig.vrCameraHeading();
  phone.runSeconds(1.0);
  rig.Init();

  EXPECT_EQ(countObjectsNamed(phone.world(), "VR_UI_dummyCamera"), 1);
  EXPECT_EQ(countObjectsNamed(phone.world(), "VRSensor"), 1);
  for (auto& eye : rig.cameras)
    EXPECT_EQ(eye->object().getComponents<ChangeCameraEye>().size(), 1u);
  // Scheduled once: at 0.1, 0.3, 0.5, 0.7 and 0.9 s of the first second and its frame.
  EXPECT_EQ(rig.numRecalculatesGyroBias, 5);
}

TEST(VRCameraInit, MenuCameraOfTheSceneIsKept) {
  Phone phone;
  // The callback sets the rig up before its first frame, so Init already sees this camera and does
  // not add VR_UI_dummyCamera. It resembles the one Init would make: depth -100 and a plain clear
  // over the whole screen.
  VRCamera& rig = phone.addRig([](VRCamera& r) {
    engine::Object& own = r.transform().find("VRCamera")->object().addChild("SceneMenuCamera");
    auto& camera = own.addComponent<engine::render::Camera>();
    camera.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    camera.clearMode = engine::render::ClearMode::SolidColor;
    camera.depth = -100.0f;
  });
  phone.world().runFrame();
  EXPECT_EQ(rig.transform().findPath("VRCamera/VR_UI_dummyCamera"), nullptr);
  // A full-screen camera is neither an eye nor given a layout component.
  EXPECT_EQ(rig.transform()
                .findPath("VRCamera/SceneMenuCamera")
                ->object()
                .getComponent<ChangeCameraEye>(),
            nullptr);
}

TEST(VRCameraInit, LockedCalibrationSchedulesNoRecentring) {
  Phone phone;
  // Set before the first frame, because Init decides there whether to schedule the recentring.
  ZarvexController::LockCalibration = true;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  EXPECT_FALSE(rig.isCallPending("SensorCalibration"));
}

TEST(VRCameraInit, LaterStepsReachTheInstalledHooks) {
  Phone phone;
  engine::Object& menu = phone.world().createObject("PlatformMenu");
  int loads = 0;
  // The hooks belong to the world and are installed before the rig runs, as Init calls them. The
  // loader runs once even though Init is called twice.
  setJoystickPrefsLoader(phone.world(), [&](VRCamera&) { ++loads; });
  setPlatformMenuProvider(phone.world(), [&](VRCamera&) { return &menu; });
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  rig.Init();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(ZarvexController::vrSetup.get(), &menu);
}

TEST(VRCameraRecentring, TurnsTheRootByMinusTheHeadYaw) {
  Phone phone;
  phone.library().setHead(0.0f, 70.0f, 0.0f);
  VRCamera& rig = phone.addRig();
  // Half a second leaves time for the delayed recentring. The root then stands at -70 and the head
  // below it at +70, which makes a world yaw of 0.
  phone.runSeconds(0.5);
  EXPECT_NEAR(vr_testing::signedDegrees(rig.transform().localEulerAngles().y), -70.0f, 0.01f);
  EXPECT_NEAR(vr_testing::headWorldYaw(rig), 0.0f, 0.01f);
}

TEST(VRCameraHead, YawStepFrom359To1IsPlusTwo) {
  Phone phone;
  phone.library().setHead(0.0f, 359.0f, 0.0f);
  VRCamera& rig = phone.addRig();
  // Lets the recentring pass and leaves 359 as the last sensor yaw, the value the next step is
  // measured from.
  phone.runSeconds(0.5);
  const float before = rig.rotationY;
  phone.library().setHead(0.0f, 1.0f, 0.0f);
  phone.world().runFrame();
  // The plain difference 1 - 359 = -358 has to be wrapped to +2; unwrapped it would spin the view
  // almost a full turn back in a single frame.
  EXPECT_NEAR(rig.oldDeltaRotation, 2.0f, 1e-3f);
  // The bias is in degrees per second, so one frame at 60 frames per second takes off a sixtieth
  // of it.
  EXPECT_NEAR(rig.rotationY - before, 2.0f - rig.gyroBias / 60.0f, 1e-3f);
  EXPECT_NEAR(rig.oldRotationY, 1.0f, 1e-3f);
}

TEST(VRCameraHead, KeepsSensorPitchAndRollAndItsOwnYaw) {
  Phone phone;
  // Without anti-drift no bias is subtracted, so the rig's own yaw can be compared directly with
  // the sensor's 40 degrees.
  VRCamera& rig = phone.addRig([](VRCamera& r) { r.useAntiDrift = false; });
  phone.runSeconds(0.5);
  phone.library().setHead(20.0f, 40.0f, -10.0f);
  phone.world().runFrame();
  const engine::Vec3 e = rig.vrCameraLocal->localEulerAngles();
  EXPECT_NEAR(vr_testing::signedDegrees(e.x), 20.0f, 0.01f);
  EXPECT_NEAR(vr_testing::signedDegrees(e.z), -10.0f, 0.01f);
  // rotationY is the rig's own running sum of yaw steps. Pitch and roll are taken straight from
  // the sensor, and the three are put together in the camera's local rotation.
  EXPECT_NEAR(rig.rotationY, 40.0f, 0.01f);
  EXPECT_NEAR(vr_testing::signedDegrees(e.y), 40.0f, 0.01f);
}

TEST(VRCameraBias, HalfFilledRingReadsHalf) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  // The ring is emptied by hand, so the mean depends on the values added here alone.
  rig.gyroBiasArray.fill(0.0f);
  rig.numInGyroBiasArray = 0;
  for (int i = 0; i < 64; ++i) rig.AddToGyroBiasArray(1.0f);
  // The mean is taken over all 128 slots, filled or not: 64 ones and 64 zeros give 0.5. An
  // estimate from a few samples is therefore held close to zero.
  rig.RecalculateGyroBias();
  EXPECT_FLOAT_EQ(rig.gyroBias, 0.5f);
  EXPECT_EQ(rig.numInGyroBiasArray, 64);
  for (int i = 0; i < 64; ++i) rig.AddToGyroBiasArray(1.0f);
  // After 128 samples the write position is back at 0, and the next sample replaces the oldest.
  // The position is thus not a count of the samples held.
  EXPECT_EQ(rig.numInGyroBiasArray, 0);
  rig.RecalculateGyroBias();
  EXPECT_FLOAT_EQ(rig.gyroBias, 1.0f);
}

// A head turning steadily at `rate` degrees per second, one library answer per frame.
void runSteadyYaw(Phone& phone, double& yaw, double rate, double seconds) {
  // Rounded and not cut off, because 1.0 / 60.0 * 60.0 may come out just below 1 and would then
  // run no frame.
  const int frames = static_cast<int>(std::lround(seconds * 60.0));
  for (int i = 0; i < frames; ++i) {
    // The caller keeps the unwrapped yaw, so several calls in a row continue one movement. Only
    // the value given to the library is brought below 360.
    yaw += rate / 60.0;
    phone.library().setHead(0.0f, static_cast<float>(std::fmod(yaw, 360.0)), 0.0f);
    phone.world().runFrame();
  }
}

TEST(VRCameraBias, ConstantDriftIsLearnedStepByStepAsTheRingFills) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  double yaw = 0.0;
  std::vector<float> biasEveryFrame;
  for (int i = 0; i < 6 * 60; ++i) {
    // One frame per call, so that the bias can be noted after each.
    runSteadyYaw(phone, yaw, 1.0, 1.0 / 60.0);
    biasEveryFrame.push_back(rig.gyroBias);
  }
  int changes = 0;
  for (std::size_t i = 1; i < biasEveryFrame.size(); ++i) {
    // Each new sample of 1 replaces a zero, so the mean can only climb; the small tolerance covers
    // rounding.
    EXPECT_GE(biasEveryFrame[i], biasEveryFrame[i - 1] - 1e-4f);
    changes += biasEveryFrame[i] != biasEveryFrame[i - 1] ? 1 : 0;
  }
  // Recomputed only every 0.2 s; still rising while the first entries were being written.
  EXPECT_LE(changes, 6 * 5);
  // Frame 60 is one second in, when sampling has barely begun, so the bias must still be far from
  // the real drift.
  EXPECT_LT(biasEveryFrame[60], 0.5f);
  EXPECT_NEAR(biasEveryFrame.back(), 1.0f, 0.01f);
  // With the drift taken out the rig's yaw stands still although the sensor keeps turning.
  const float held = rig.rotationY;
  // In these two seconds the sensor turns another 2 degrees; the 0.05 allowed shows that the bias
  // is really subtracted.
  runSteadyYaw(phone, yaw, 1.0, 2.0);
  EXPECT_NEAR(rig.rotationY, held, 0.05f);
}

TEST(VRCameraBias, AntiDriftOffFromTheStartFollowsTheSensorExactly) {
  Phone phone;
  VRCamera& rig = phone.addRig([](VRCamera& r) { r.useAntiDrift = false; });
  double yaw = 0.0;
  runSteadyYaw(phone, yaw, 1.0, 4.0);
  EXPECT_EQ(rig.gyroBias, 0.0f);
  // Without anti-drift at the start the repeating calculation does not run at all, so the bias
  // stays at its initial 0.
  EXPECT_EQ(rig.numRecalculatesGyroBias, 0);
  EXPECT_NE(rig.gyroBiasArray[5], 0.0f);  // samples still go in
  // Four seconds at 1 degree per second arrive in full, as nothing is subtracted.
  EXPECT_NEAR(rig.rotationY, 4.0f, 1e-3f);
}

TEST(VRCameraBias, SwitchingAntiDriftOffKeepsTheLastBias) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  double yaw = 0.0;
  // Sampling starts once the head has been still for a second.
  runSteadyYaw(phone, yaw, 1.0, 2.0);
  // The switch that counts while running is the static one; the rig's own field is the setting
  // Init starts from.
  ZarvexController::useAntiDrift = false;
  const float kept = rig.gyroBias;
  const int recalculations = rig.numRecalculatesGyroBias;
  runSteadyYaw(phone, yaw, 1.0, 2.0);
  EXPECT_GT(kept, 0.0f);
  // The learned bias is frozen and not cleared, and the counter shows that the calculation no
  // longer takes place.
  EXPECT_EQ(rig.gyroBias, kept);
  EXPECT_EQ(rig.numRecalculatesGyroBias, recalculations);
}

// Bias samples need the head still: a yaw rate near the bias and steady, and a steady
// accelerometer, for a full second. The head's yaw drifts at `rate`, its rate wobbling by
// `wobble` deg/s at `wobbleHz`, while the accelerometer sways by `sway` g.
TEST(VRCameraBias, OnlyAStillHeadIsSampled) {
  struct Case {
    const char* name;
    double rate;
    float sway;
    bool sampled;
    double wobble = 0.0;
    double wobbleHz = 0.0;
  };
  // A steady 3 deg/s lies outside the 1.5 allowed around a bias of 0. Wobbling by 0.9 around 0.5
  // peaks at 1.4 and passes that limit, so the quarter-second means have to decide: at 12 Hz a
  // quarter second holds three whole swings, which cancel, but at 2.5 Hz only 0.625 of one, which
  // does not.
  for (const Case& c :
       {Case{"still", 0.5, 0.0f, true}, Case{"sensor noise", 0.5, 0.005f, true},
        Case{"a slow steady turn", 3.0, 0.0f, false}, Case{"a swaying head", 0.5, 0.05f, false},
        // Within 1.5 deg/s of the bias in every frame, but not the same in every quarter second.
        Case{"a head settling after a turn", 0.5, 0.0f, false, 0.9, 2.5},
        Case{"a head held up by hand", 0.5, 0.0f, false, 0.4, 0.7},
        // Averaged over a quarter second, a fast tremor is gone.
        Case{"a fine tremor", 0.5, 0.0f, true, 0.9, 12.0}}) {
    SCOPED_TRACE(c.name);
    Phone phone;
    VRCamera& rig = phone.addRig();
    double yaw = 0.0;
    int samples = 0;
    for (int i = 0; i < 4 * 60; ++i) {
      const float t = static_cast<float>(i) / 60.0f;
      // Gravity is -1 g along y. The two sways run at different frequencies, 1 and 1.3 Hz, so that
      // they do not form a circle of constant strength.
      phone.deviceSensors().setAcceleration(
          {c.sway * std::sin(6.2831853f * t), -1.0f, c.sway * std::cos(6.2831853f * 1.3f * t)});
      // A moved write position shows that a sample went in. Comparing frame by frame also works
      // where the position wraps from 127 to 0.
      const std::int32_t before = rig.numInGyroBiasArray;
      runSteadyYaw(phone, yaw, c.rate + c.wobble * std::sin(6.283185307 * c.wobbleHz * t),
                   1.0 / 60.0);
      samples += rig.numInGyroBiasArray != before ? 1 : 0;
    }
    // Of the 240 frames the first 60 pass before the head counts as still, so 60 samples is a low
    // bar for the remaining 180. A head that moves must add none at all.
    if (c.sampled)
      EXPECT_GT(samples, 60);
    else
      EXPECT_EQ(samples, 0);
  }
}

// A still period's samples say what the head does in it, not what it did in the one before: a
// head drifting at 1 deg/s, then turned, then resting exactly.
TEST(VRCameraBias, EachStillPeriodSamplesItsOwnRateFromItsFirstSample) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  double yaw = 0.0;
  runSteadyYaw(phone, yaw, 1.0, 3.0);
  // Makes sure the earlier drift has filled the running mean; otherwise there would be nothing
  // that could leak into the next still period.
  ASSERT_GT(rig.meanDeltaGyroY, 0.9f);
  // Twelve frames of 2.5 degrees, a 30-degree turn that ends the first still period.
  runSteadyYaw(phone, yaw, 150.0, 0.2);
  std::vector<float> samples;
  for (int i = 0; i < 4 * 60; ++i) {
    const std::int32_t before = rig.numInGyroBiasArray;
    runSteadyYaw(phone, yaw, 0.0, 1.0 / 60.0);
    // The sample sits at the position read before the frame, since writing it moved the position
    // on.
    if (rig.numInGyroBiasArray != before) samples.push_back(rig.gyroBiasArray[before]);
  }
  ASSERT_FALSE(samples.empty());
  // The first sample is the telling one: a mean carried over from the drift or the turn would show
  // here, while by the last it would have faded.
  EXPECT_NEAR(samples.front(), 0.0f, 0.01f);
  EXPECT_NEAR(samples.back(), 0.0f, 0.01f);
}

TEST(VRCameraBias, SharpTurnPausesSamplingForOneSecondAfterItsLastFrame) {
  Phone phone;
  phone.deviceSensors().setCompassHeading(0.0f);
  // Anti-drift is off, so any yaw change after the turn comes from the compass alone.
  VRCamera& rig = phone.addRig([](VRCamera& r) {
    r.useAntiDrift = false;
    r.useCompassForAntiDrift = true;
  });
  phone.runSeconds(2.0);
  // A quick 30-degree turn over a fifth of a second, then still, with the compass still at 0:
  // the compass pulls the 30 degrees back out.
  double lastSharp = -1.0;
  bool sampledDuringPause = false;
  struct Pull {
    double time;
    float rate;
  };
  std::vector<Pull> pulls;
  for (int i = 0; i < 8 * 60; ++i) {
    const bool turning = i < 12;
    // 2.5 degrees per frame is 150 deg/s. After twelve frames the library keeps answering 30, so
    // the head rests there.
    if (turning) phone.library().setHead(0.0f, 2.5f * static_cast<float>(i + 1), 0.0f);
    const std::int32_t ringBefore = rig.numInGyroBiasArray;
    const float before = rig.rotationY;
    // The compass wants a yaw of heading minus reference, here 0 - initCompassHeading. The error
    // is taken before the frame, because that is what the frame's pull is proportional to.
    const float error = vr_testing::signedDegrees(before - (0.0f - rig.initCompassHeading));
    phone.world().runFrame();
    const double now = phone.world().time().realtimeSinceStartup();
    // Follows the rig's own measure of a sharp turn. Every such frame moves the pause on, so it
    // runs from the last one and not from the first.
    if (std::abs(rig.gyroYaccel) > 0.2f) lastSharp = now;
    if (rig.numInGyroBiasArray != ringBefore && now <= rig.gyroBiasPause) sampledDuringPause = true;
    // Small errors are left out, as dividing by them would make the measured rate inaccurate.
    if (!turning && std::abs(error) > 0.5f)
      pulls.push_back({now, (before - rig.rotationY) / (error / 60.0f)});
  }
  ASSERT_GT(lastSharp, 0.0);
  EXPECT_DOUBLE_EQ(rig.gyroBiasPause, lastSharp + 1.0);
  EXPECT_FALSE(sampledDuringPause);
  int slow = 0, fast = 0;
  for (const Pull& p : pulls) {
    // The pause ends 1 s after the last sharp frame, so 0.7 s before its end is 0.3 s after that
    // frame. Until then the pull is 0.2 of the error per second, afterwards 1.5: an error of 30
    // degrees shrinks by 0.1 in a slow frame and by 0.75 in a fast one.
    const float expected = p.time > rig.gyroBiasPause - 0.7 ? 1.5f : 0.2f;
    EXPECT_NEAR(p.rate, expected, 0.02f) << "at " << p.time;
    (expected == 1.5f ? fast : slow) += 1;
  }
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, 0);
  EXPECT_NEAR(rig.rotationY, 0.0f, 0.5f);
}

TEST(VRCameraCompass, ReferenceIsTakenOneTenthSecondAfterEnabling) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.runSeconds(0.5);
  phone.deviceSensors().setCompassHeading(100.0f);
  rig.EnableCompass(true);
  EXPECT_TRUE(phone.world().device().compassEnabled());
  phone.world().runFrames(3);
  rig.EnableCompass(true);  // replaces the pending request
  // Seven frames, 0.117 s, have passed since the first request but only four, 0.067 s, since the
  // second. The reference being still 0 shows that the second request restarted the wait; three
  // more frames complete it.
  phone.world().runFrames(4);
  EXPECT_EQ(rig.initCompassHeading, 0.0f);
  phone.world().runFrames(3);
  // The reference is the heading minus the rig's yaw at that moment, so that enabling the compass
  // does not itself turn the view.
  EXPECT_NEAR(rig.initCompassHeading, 100.0f - rig.rotationY, 1e-4f);
  rig.EnableCompass(false);
  EXPECT_FALSE(phone.world().device().compassEnabled());
  EXPECT_FALSE(rig.isCallPending("InitCompassHeading"));
}

// The compass turns to 30 degrees while the head holds still; the field it comes with decides
// whether the yaw follows. A disturbed field is passed over until a second after it ends.
TEST(VRCameraCompass, ADisturbedFieldDoesNotDragTheYaw) {
  const engine::Vec3 down(0.0f, -1.0f, 0.0f);  // the phone upright in the viewer
  const engine::Vec3 field(0.0f, -40.0f, 16.0f);  // 43 uT, dipping 68 degrees
  // Turning the field about x keeps its strength of 43 uT and changes the dip alone, from 68 to 83
  // degrees. This case therefore fails on the angle and not on the strength.
  const float dipped = glm::radians(15.0f);
  struct Case {
    const char* name;
    engine::Vec3 field;
    bool follows;
  };
  for (const Case& c :
       {Case{"the learned field", field, true},
        Case{"a field slightly stronger", 1.05f * field, true},
        Case{"a field 20 % stronger", 1.2f * field, false},
        Case{"a field 20 % weaker", 0.8f * field, false},
        Case{"a field dipping 15 degrees more",
             {0.0f, field.y * std::cos(dipped) - field.z * std::sin(dipped),
              field.y * std::sin(dipped) + field.z * std::cos(dipped)},
             false}}) {
    SCOPED_TRACE(c.name);
    Phone phone;
    phone.deviceSensors().set({down, 0.0f, field});
    VRCamera& rig = phone.addRig([](VRCamera& r) {
      r.useAntiDrift = false;
      r.useCompassForAntiDrift = true;
    });
    // Time for the rig to take its heading reference at 0 and to learn the undisturbed field.
    phone.runSeconds(2.0);
    phone.deviceSensors().set({down, 30.0f, c.field});
    // At 1.5 of the error per second, 30 degrees shrink to about 0.3 in 3 s, inside the tolerance
    // of 0.5.
    phone.runSeconds(3.0);
    EXPECT_NEAR(rig.rotationY, c.follows ? 30.0f : 0.0f, 0.5f);
    EXPECT_EQ(rig.compassDisturbed, !c.follows);
    // The field comes back: the heading pulls again once it has been undisturbed for a second.
    phone.deviceSensors().set({down, 30.0f, field});
    // Just short of the one-second wait, so a field that was disturbed must not have moved the yaw
    // yet.
    phone.runSeconds(0.9);
    if (!c.follows) {
      EXPECT_NEAR(rig.rotationY, 0.0f, 0.5f);
    }
    // About 2.9 s of pulling remain after the wait, which leaves roughly 0.4 degrees of the 30.
    phone.runSeconds(3.0);
    EXPECT_NEAR(rig.rotationY, 30.0f, 0.5f);
  }
}

TEST(VRCameraProperties, LensCorrectionSwitchReachesEveryEyeAndIsLogged) {
  LogCapture log;
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  // The same name is setter and getter; the setter has to reach the component on each eye, as that
  // is where the correction is switched.
  rig.useLensCorrection(false);
  EXPECT_FALSE(rig.useLensCorrection());
  EXPECT_TRUE(log.contains("UseCorrection: False"));
  for (auto& eye : rig.cameras)
    EXPECT_FALSE(eye->object().getComponent<NewLensCorrection>()->useDistortion);
}

TEST(VRCameraProperties, DistanceBetweenEyesPlacesSideCamerasAndKeepsCentredOnes) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.world().runFrame();
  // Each side camera gets half the distance: 0.5 puts them at -0.25 and +0.25. The menu camera in
  // the middle has no side and must stay there.
  rig.distanceBetweenEyes(0.5f);
  EXPECT_EQ(rig.cameras[0]->transform().localPosition(), engine::Vec3(-0.25f, 0.0f, 0.0f));
  EXPECT_EQ(rig.cameras[1]->transform().localPosition(), engine::Vec3(0.25f, 0.0f, 0.0f));
  EXPECT_EQ(rig.transform().findPath("VRCamera/VR_UI_dummyCamera")->localPosition(),
            engine::Vec3(0.0f));
  // A negative distance would swap the eyes, so it is held at the smallest value allowed, 0.0001.
  rig.distanceBetweenEyes(-3.0f);
  EXPECT_FLOAT_EQ(rig.distanceBetweenEyes(), 0.0001f);
}

// What a broken sensor library may answer; each skips the frame's update with one error.
struct BadAnswer {
  const char* name;
  // Filled in every case below: a default JavaValue inside it is a null answer from the library,
  // which is different from an empty optional.
  std::optional<bindings::JavaValue> answer;
};
void PrintTo(const BadAnswer& c, std::ostream* os) { *os << c.name; }

class VRCameraBadHeadMatrix : public ::testing::TestWithParam<BadAnswer> {};

TEST_P(VRCameraBadHeadMatrix, SkipsTheFrameAndKeepsThePose) {
  Phone phone;
  phone.library().setHead(10.0f, 30.0f, 0.0f);
  VRCamera& rig = phone.addRig();
  // Long enough for the recentring to be over, so that the pose noted next changes through head
  // updates alone.
  phone.runSeconds(1.0);
  const engine::Quat pose = rig.vrCameraLocal->localRotation();
  const float rotationY = rig.rotationY;
  const float fpsLeft = rig.FPStimeleft;
  const engine::Vec3 mean = rig.meanAcceleration;

  phone.library().answer = GetParam().answer;
  // A different acceleration makes a partial update visible: if the mean were updated before the
  // matrix was checked, it would move.
  phone.deviceSensors().setAcceleration({0.5f, 0.0f, 0.0f});
  // Captured from here on, so the three errors counted are one for each of the three bad frames.
  LogCapture log;
  phone.world().runFrames(3);
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u) << GetParam().name;
  EXPECT_EQ(rig.vrCameraLocal->localRotation(), pose);
  EXPECT_EQ(rig.rotationY, rotationY);
  // The frame counter belongs to the head update too; unchanged, it shows that the answer is
  // checked before any state is written.
  EXPECT_EQ(rig.FPStimeleft, fpsLeft);
  EXPECT_EQ(rig.meanAcceleration, mean);

  // The next good answer is taken up again.
  phone.library().setHead(10.0f, 35.0f, 0.0f);
  phone.world().runFrame();
  // The step runs from the last good yaw, 30, to 35. The bad frames must not have replaced that
  // stored value.
  EXPECT_NEAR(rig.rotationY - rotationY, 5.0f, 0.01f);
}

std::vector<float> withNan() {
  auto m = vr_testing::libraryMatrixFor(engine::identityRotation());
  // Size and type are right and the other fifteen values are good, so it takes the check for
  // finite numbers to reject this one.
  m[5] = NAN;
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VRCameraBadHeadMatrix,
    ::testing::Values(BadAnswer{"null", bindings::JavaValue()},
                      BadAnswer{"fifteen values",
                                bindings::JavaValue(std::vector<float>(15, 0.0f))},
                      BadAnswer{"not finite", bindings::JavaValue(withNan())},
                      BadAnswer{"an int", bindings::JavaValue(std::int32_t{16})}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so "fifteen values" becomes
      // "fifteen_values". The cast is needed because isalnum is undefined for negative char
      // values.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(VRCameraBadHeadMatrix, MissingSensorBridgeSkipsEachFrameWithAnError) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  phone.runSeconds(0.5);
  const engine::Quat pose = rig.vrCameraLocal->localRotation();
  phone.world().destroy(ZarvexController::vrs->object());
  // Lets the destruction take effect before the capture starts, so that the two frames counted
  // both run without a bridge.
  phone.world().runFrame();
  LogCapture log;
  phone.world().runFrames(2);
  EXPECT_EQ(log.count("VRCamera: no sensor bridge (ZarvexController.vrs); head update skipped"),
            2u);
  EXPECT_EQ(rig.vrCameraLocal->localRotation(), pose);
}

TEST(VRCameraBadHeadMatrix, SensorLibraryThatCannotBeBuiltLeavesTheHeadStill) {
  LogCapture log;
  Phone phone(vr_testing::phoneProfile(), nullptr, /*withSensorLibrary=*/false);
  VRCamera& rig = phone.addRig();
  phone.runSeconds(0.5);
  // The bridge exists but holds no library object, a different case from the missing bridge above
  // and logged with its own message.
  EXPECT_FALSE(ZarvexController::vrs->_ao.has_value());
  EXPECT_EQ(rig.vrCameraLocal->localRotation(), engine::identityRotation());
  // Half a second is 30 frames; one is left as a margin for the count.
  EXPECT_GE(log.count("VRCamera: the sensor bridge holds no sensor library object; head update "
                      "skipped"),
            29u);
}

TEST(VRCameraHead, PausedTimeLeavesTheDriftStateFinite) {
  Phone phone;
  VRCamera& rig = phone.addRig([](VRCamera& r) { r.useAntiDrift = false; });
  double yaw = 0.0;
  runSteadyYaw(phone, yaw, 10.0, 1.0);
  // With a time scale of 0 the frame time is 0, and a rate worked out by dividing by it would be
  // infinite or NaN. The running means would then carry that value on after the pause.
  phone.world().time().setTimeScale(0.0f);
  runSteadyYaw(phone, yaw, 10.0, 0.5);
  phone.world().time().setTimeScale(1.0f);
  runSteadyYaw(phone, yaw, 10.0, 0.5);
  for (float v :
       {rig.gyroYaccel, rig.meanDeltaGyroY, rig.gyroBias, rig.rotationY, rig.FPSaccum, rig.fps})
    EXPECT_TRUE(std::isfinite(v));
  // The head still followed the sensor through the pause.
  EXPECT_NEAR(rig.rotationY, 20.0f, 0.01f);
}

TEST(VRCameraFps, MeanOfTheLastIntervalIsKept) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  // Long enough for an averaging interval to finish, since fps holds the mean of a completed one.
  phone.runSeconds(1.2);
  EXPECT_NEAR(rig.fps, 60.0f, 0.01f);
}

}  // namespace
