// The Ling rig: the native sensor library driving the head, the eyes placed by the
// interpupillary distance, the distortion parameters, and MouseLook.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "bindings/native_library.h"
#include "engine/input_source.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/rigid_body.h"
#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"
#include "tests/support/vr_test_support.h"
#include "vr/ling_camera.h"
#include "vr/ling_camera_controller.h"
#include "vr/ling_distortion.h"
#include "vr/ling_distortion_texture.h"
#include "vr/ling_player_controller.h"
#include "vr/mouse_look.h"

namespace {

using engine::LogCapture;
using vr_testing::Phone;

// Worked through: an eye gets half the width, so its half extents are 480 and 540 and the half
// diagonal is sqrt(480² + 540²) = 722.50. Then x = 480 / 722.50 = 0.6644, y = 540 / 722.50 =
// 0.7474, and the vertical scale is 1 / (1 + 0.3 * 0.7474²) = 0.8565.
TEST(LingDistortion, DefaultFrameGivesTheTextureScale) {
  const auto p = lingDistortionParameters(1920, 1080, 0.3f);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->halfDiagonal, 722.50f, 0.01f);
  EXPECT_NEAR(p->x, 0.6644f, 1e-4f);
  EXPECT_NEAR(p->y, 0.7474f, 1e-4f);
  EXPECT_NEAR(p->texScale.x, 0.8831f, 1e-4f);
  EXPECT_NEAR(p->texScale.y, 0.8565f, 1e-4f);
  EXPECT_EQ(p->texScale.z, 0.0f);
  EXPECT_EQ(p->texScale.w, 0.0f);
  // The same as 1 / (1 + K x^2).
  EXPECT_NEAR(p->texScale.x, 1.0f / (1.0f + 0.3f * p->x * p->x), 1e-6f);
}

// With K = 0 the divisor 1 + K x² is exactly 1, so the scale can be compared without a tolerance.
TEST(LingDistortion, NoCoefficientMeansNoScale) {
  const auto p = lingDistortionParameters(1920, 1080, 0.0f);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->texScale, engine::Vec4(1.0f, 1.0f, 0.0f, 0.0f));
}

// A bad size or coefficient gives an empty result instead of a scale that would carry a zero
// division or NaN into the material.
TEST(LingDistortion, FrameWithoutSizeGivesNone) {
  EXPECT_FALSE(lingDistortionParameters(0, 1080, 0.3f));
  EXPECT_FALSE(lingDistortionParameters(1920, -1, 0.3f));
  EXPECT_FALSE(lingDistortionParameters(1920, 1080, NAN));
}

// 2560x1440 has the same 16:9 shape as 1920x1080 and so the same texture scale. The tests using it
// therefore need their width checks of 1920 to tell which size was used.
engine::DeviceProfile bigPhone() {
  engine::DeviceProfile profile = vr_testing::phoneProfile();
  profile.screenWidth = 2560;
  profile.screenHeight = 1440;
  return profile;
}

TEST(LingRig, TemplateSetsUpDistortionAndEyes) {
  // Made before the phone and the rig, so that warnings logged while they are created count in the
  // check at the end.
  LogCapture log;
  Phone phone(bigPhone());
  engine::Object* head = phone.world().instantiate(kLingCameraRigResource);
  ASSERT_NE(head, nullptr);
  phone.world().runFrame();

  // The controller sets the screen to 1920x1080 at creation, so the screen's frame is that.
  EXPECT_EQ(phone.world().device().screenWidth(), 1920);
  auto* texture = head->getComponentInChildren<LingDistortionTexture>();
  ASSERT_TRUE(texture->distortionMaterial);
  // The material has to outlive a scene change, because the eyes hold the same material as the
  // texture component.
  EXPECT_TRUE(texture->distortionMaterial->keepAcrossScenes());
  EXPECT_EQ(texture->distortionMaterial->shaderName(), "ling_distortion");
  const auto scale = texture->distortionMaterial->getVector("_texScale");
  ASSERT_TRUE(scale);
  EXPECT_NEAR(scale->x, 0.8831f, 1e-4f);
  EXPECT_NEAR(scale->y, 0.8565f, 1e-4f);
  EXPECT_EQ(texture->distortionMaterial->getFloat("_K1"), 0.3f);
  EXPECT_EQ(texture->distortionMaterial->getFloat("k"), 0.55f);
  EXPECT_EQ(texture->distortionMaterial->getFloat("kcube"), 0.55f);

  auto* controller = head->getComponentInChildren<LingCameraController>();
  EXPECT_EQ(controller->distortionTexture.get(), texture);
  ASSERT_TRUE(controller->lingCamera[0]);
  ASSERT_TRUE(controller->lingCamera[1]);
  EXPECT_EQ(controller->lingCamera[0]->object().name(), "LeftCamera");
  EXPECT_FALSE(controller->lingCamera[0]->rightCamera);
  EXPECT_TRUE(controller->lingCamera[1]->rightCamera);
  // Each eye stands half the IPD from its parent, so 0.32 to either side means 0.64 between the
  // eyes.
  EXPECT_EQ(controller->lingCamera[0]->transform().localPosition(),
            engine::Vec3(-0.32f, 0.0f, 0.0f));
  EXPECT_EQ(controller->lingCamera[1]->transform().localPosition(),
            engine::Vec3(0.32f, 0.0f, 0.0f));
  for (auto& eye : controller->lingCamera)
    EXPECT_EQ(eye->distortionMaterial, texture->distortionMaterial);
  // The sensors turn this same head, so an enabled MouseLook would write a second rotation to it.
  EXPECT_FALSE(head->getComponent<MouseLook>()->enabled());
  EXPECT_EQ(log.countLevel(engine::LogLevel::Warning), 0u);
}

TEST(LingRig, FixedFrameIgnoresTheScreen) {
  Phone phone(bigPhone());
  // The fields are set on a template so that the instance has them before its first frame, when
  // the material is checked. No LingCameraController exists here, so nothing in this test asks for
  // a 1920x1080 screen; that size has to come from the component's own frame.
  auto original = engine::Object::makeTemplate("Distortion");
  auto& setting = original->addComponent<LingDistortionTexture>();
  setting.distortionShader = kLingDistortionShaderName;
  setting.useScreenResolution = false;
  auto& texture = *phone.world().instantiate(*original).getComponent<LingDistortionTexture>();
  phone.world().runFrame();
  ASSERT_TRUE(texture.distortionMaterial);
  EXPECT_EQ(texture.frameWidth, 1920);
  const auto scale = texture.distortionMaterial->getVector("_texScale");
  ASSERT_TRUE(scale);
  EXPECT_NEAR(scale->x, 0.8831f, 1e-4f);
  EXPECT_NEAR(scale->y, 0.8565f, 1e-4f);
}

struct SideCase {
  const char* name;
  bool right;
};
// GoogleTest finds this by its name and prints the case through it; without it a failure would
// show the struct's raw bytes.
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }
class LingCameraSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(LingCameraSide, ComesFromTheNameAndMovesThatWay) {
  Phone phone;
  engine::Object& parent = phone.world().createObject("Cameras");
  parent.addComponent<LingCameraController>().IPD = 0.6f;
  engine::Object& eye = parent.addChild(GetParam().name);
  // A turned eye moves along its own x axis.
  eye.transform().setLocalRotation(engine::euler(0.0f, 90.0f, 0.0f));
  auto& camera = eye.addComponent<LingCamera>();
  phone.world().runFrame();
  EXPECT_EQ(camera.rightCamera, GetParam().right) << GetParam().name;
  const float side = GetParam().right ? 0.3f : -0.3f;
  const engine::Vec3 p = eye.transform().localPosition();
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.z, -side, 1e-6f);
  // SetIPD moves the eye from where it is rather than placing it anew: a second call with 0.6 adds
  // another 0.3, which makes 0.6 in all. Calling it repeatedly with one value therefore keeps
  // spreading the eyes.
  camera.SetIPD(0.6f);
  EXPECT_NEAR(eye.transform().localPosition().z, -2.0f * side, 1e-6f);
}

// "RightLeft" and "Camera" fix the unclear names: one with both words counts as left, and so does
// one with neither. The names go into the test names unchanged, which works because they hold
// letters only.
INSTANTIATE_TEST_SUITE_P(Names, LingCameraSide,
                         ::testing::Values(SideCase{"RightEye", true}, SideCase{"LeftEye", false},
                                           SideCase{"RightLeft", false}, SideCase{"Camera", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LingRig, ThirdEyeIsNeitherMovedNorKept) {
  Phone phone;
  engine::Object& parent = phone.world().createObject("Cameras");
  auto& controller = parent.addComponent<LingCameraController>();
  // All three eyes exist before the first frame. The spare one has a name that counts as right, so
  // it competes with "Right" for slot 1; it must neither replace it there nor be shifted by the
  // IPD.
  for (const char* name : {"Left", "Right", "RightSpare"})
    parent.addChild(name).addComponent<LingCamera>();
  phone.world().runFrame();
  EXPECT_EQ(controller.lingCamera[1]->object().name(), "Right");
  EXPECT_EQ(parent.transform().find("RightSpare")->localPosition(), engine::Vec3(0.0f));
}

TEST(LingRig, EyeWithoutControllerWarnsAndSwitchesOff) {
  LogCapture log;
  Phone phone;
  auto& camera = phone.world().createObject("LeftCamera").addComponent<LingCamera>();
  phone.world().runFrame();
  EXPECT_TRUE(log.contains("LingCameraController not found!"));
  // Switching itself off keeps an eye without a controller from running on in later frames.
  EXPECT_FALSE(camera.enabled());
}

TEST(LingRig, ControllerWithoutDistortionWarnsAndItsEyesTakeNoMaterial) {
  LogCapture log;
  Phone phone;
  engine::Object& parent = phone.world().createObject("Cameras");
  parent.addComponent<LingCameraController>();
  auto& eye = parent.addChild("Left").addComponent<LingCamera>();
  phone.world().runFrame();
  EXPECT_TRUE(log.contains("Do not distort the texture"));
  EXPECT_TRUE(eye.enabled());
  // The flag stays on although there is nothing to distort with, so it does not tell whether a
  // material exists; code that draws has to look at the pointer as well.
  EXPECT_TRUE(eye.enableDistortion);
  EXPECT_EQ(eye.distortionMaterial, nullptr);
}

TEST(LingRig, HeadWithoutMouseLookWarns) {
  LogCapture log;
  Phone phone;
  phone.world().createObject("Head").addComponent<LingPlayerController>();
  // No frame has run yet: the warning comes while the component is being added, so a MouseLook has
  // to be on the object before this controller.
  EXPECT_TRUE(log.contains("LingPlayerController: No MouseLook attached."));
}

// The library's state lives as long as it is loaded: stopping its sensors makes it forget what an
// earlier test fed it.
void stopLingSensors() {
  // Opening the library by the same name reaches the state the controllers use. A failed ASSERT
  // leaves this helper but not the test that called it.
  auto library = bindings::NativeLibrary::open(LingPlayerController::lingPlugin);
  ASSERT_TRUE(library);
  library->entryPoint<std::int32_t()>("Ling_UninitSensors")();
}

TEST(LingRig, HeadFollowsTheNativeLibrary) {
  // A keyframe is time, yaw, pitch, roll, whereas euler() takes pitch, yaw, roll; that is why 60,
  // 20, -10 here becomes 20, 60, -10 in the expected pose.
  auto trajectory = sim::HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0}, {2.0, 60, 20, -10}});
  ASSERT_TRUE(trajectory);
  Phone phone(vr_testing::phoneProfile(),
              std::make_unique<sim::SynthesizedImuStream>(*trajectory, sim::exactImuSettings()));
  engine::Object* head = phone.world().instantiate(kLingCameraRigResource);
  ASSERT_NE(head, nullptr);
  // The sensors start at the head's creation; the phone feeds them from then on.
  ASSERT_TRUE(phone.sensors().attachLing());
  // The movement ends at 2 s; the extra second lets the library's estimate settle on the resting
  // pose.
  phone.runSeconds(3.0);
  auto* controller = head->getComponent<LingPlayerController>();
  const engine::Quat truth = engine::euler(20.0f, 60.0f, -10.0f);
  // Half a degree is left for the library's estimate. The next check is far tighter, since the
  // controller only hands its quaternion to the transform.
  EXPECT_LT(engine::angleBetween(head->transform().rotation(), truth), 0.5f);
  EXPECT_LT(engine::angleBetween(head->transform().rotation(), controller->newQuaternion), 1e-3f);
  EXPECT_EQ(controller->newQuaternion, engine::quatXYZW(controller->newQ0, controller->newQ1,
                                                        controller->newQ2, controller->newQ3));
  // Otherwise this final pose would still be in the library when a later test in the process reads
  // it.
  stopLingSensors();
}

TEST(LingRig, HeadKeepsItsPoseUntilTheFirstDelivery) {
  Phone phone;  // the library is loaded but nothing feeds it
  // Done before the controller is added, so that this test does not depend on which tests ran
  // earlier.
  stopLingSensors();
  engine::Object& head = phone.world().createObject("Head");
  head.transform().setRotation(engine::euler(0.0f, 45.0f, 0.0f));
  auto& controller = head.addComponent<LingPlayerController>();
  phone.world().runFrames(3);
  // Four zeros mean that nothing has been delivered. They are not a rotation, so the controller
  // must leave the transform alone until real values arrive.
  EXPECT_EQ(controller.newQuaternion, engine::quatXYZW(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_LT(engine::angleBetween(head.transform().rotation(), engine::euler(0.0f, 45.0f, 0.0f)),
            1e-3f);
}

class MouseLookTest : public ::testing::Test {
 protected:
  // The axes are chosen before the first frame runs, so the component's first update already uses
  // them. The world owns the component; look_ merely points to it.
  MouseLook& add(RotationAxes axes) {
    look_ = &phone_.world().createObject("Look").addComponent<MouseLook>();
    look_->axes = axes;
    return *look_;
  }
  // Both axes are set on every call so that no value from an earlier move carries over, then one
  // frame applies them.
  void move(float mx, float my) {
    auto* source = phone_.world().input().scriptedSource();
    source->setAxis(engine::InputAxis::MouseX, mx);
    source->setAxis(engine::InputAxis::MouseY, my);
    phone_.world().runFrame();
  }
  // A negative pitch may read back as 300 instead of -60, so the tests pass such angles through
  // signedDegrees.
  engine::Vec3 euler() const { return look_->transform().localEulerAngles(); }

  Phone phone_;
  MouseLook* look_ = nullptr;
};

// One unit of mouse movement is 15 degrees. Upwards 10 * 15 = 150 is cut to 60, and up is a
// negative x angle. Then -20 * 15 = -300 takes 60 to -240, which is cut to -60.
TEST_F(MouseLookTest, LargeUpwardMovementStopsAtSixtyDegrees) {
  add(RotationAxes::MouseXAndY);
  move(1.0f, 10.0f);
  EXPECT_EQ(look_->rotationY, 60.0f);
  EXPECT_NEAR(vr_testing::signedDegrees(euler().x), -60.0f, 1e-3f);
  EXPECT_NEAR(euler().y, 15.0f, 1e-3f);
  move(0.0f, -20.0f);
  EXPECT_EQ(look_->rotationY, -60.0f);
  EXPECT_NEAR(euler().x, 60.0f, 1e-3f);
}

TEST_F(MouseLookTest, HorizontalModeNeverTouchesTheVerticalAngle) {
  add(RotationAxes::MouseX);
  // A value the mode would not produce itself: it must neither change nor show up as pitch. The
  // yaw adds up, 2 * 15 = 30 and then 15 more.
  look_->rotationY = 12.0f;
  move(2.0f, 5.0f);
  EXPECT_EQ(look_->rotationY, 12.0f);
  EXPECT_NEAR(vr_testing::signedDegrees(euler().x), 0.0f, 1e-3f);
  EXPECT_NEAR(euler().y, 30.0f, 1e-3f);
  move(1.0f, 0.0f);
  EXPECT_NEAR(euler().y, 45.0f, 1e-3f);
}

TEST_F(MouseLookTest, VerticalModeKeepsTheYaw) {
  add(RotationAxes::MouseY);
  // The yaw is set from outside; the horizontal movement of 3 must not add 45 degrees to it, while
  // the vertical 1 gives a pitch of -15.
  look_->transform().setLocalEulerAngles({0.0f, 40.0f, 0.0f});
  move(3.0f, 1.0f);
  EXPECT_NEAR(euler().y, 40.0f, 1e-3f);
  EXPECT_NEAR(vr_testing::signedDegrees(euler().x), -15.0f, 1e-3f);
}

TEST_F(MouseLookTest, FreezesTheRotationOfItsBody) {
  engine::Object& object = phone_.world().createObject("Body");
  // The body is added first, so that MouseLook finds it when it starts; frozen, physics cannot
  // turn the object against the mouse.
  auto& body = object.addComponent<engine::RigidBody>();
  object.addComponent<MouseLook>();
  phone_.world().runFrame();
  EXPECT_TRUE(body.freezeRotation);
}

}  // namespace
