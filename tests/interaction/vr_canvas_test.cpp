// VR canvases on the rig: distance and size, the UI cameras, the three bindings and their
// undoing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/layers.h"
#include "vr/change_camera_eye.h"
#include "tests/interaction/rig_fixture.h"

namespace interaction_testing {
namespace {

using BindType = VR_canvas::BindType;
using engine::Vec2;
using engine::Vec3;

// The angle is signed, so a turn to the left compares as -20 and not as 340.
float yawOf(const engine::Transform& t) { return vr_testing::signedDegrees(t.localEulerAngles().y); }

// One rig and menu scale with the distance and height expected of them.
struct SizeCase {
  const char* name;
  // Eye offset from the head pivot; negative: a rig without cameras.
  float eyeOffset;
  // Applied to the cameras of a rig that has them; the case without cameras passes 0, which is not
  // used.
  float fieldOfView;
  float scale;
  float distance;
  // Twice the distance times the tangent of half the field of view, times the scale.
  float height;
};

class CanvasSizeTest : public RigTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CanvasSizeTest, DistanceFollowsTheEyeSeparationAndTheHeightFillsThePartOfTheViewAsked) {
  const SizeCase& c = GetParam();
  if (c.eyeOffset >= 0.0f) {
    VRCamera& rig = rigWithEyesAt(c.eyeOffset);
    // The angle is set before the menu is made, so that the canvas is sized with it.
    for (auto& camera : rig.object().getComponentsInChildren<engine::render::Camera>())
      camera->fieldOfView = c.fieldOfView;
  } else {
    // This rig has the VRCamera child but no camera in it, so neither an eye separation nor a
    // field of view can be read. The canvas is then expected at distance 5, sized for a view of
    // 100 degrees.
    engine::Object& bare = world().createObject("BareRig");
    bare.addComponent<VRCamera>();
    bare.addChild("VRCamera");
  }
  VR_canvas& canvas = menu("Menu", {400.0f, 500.0f}, BindType::FixedInCenter, c.scale);
  EXPECT_NEAR(canvas.menuDistance(), c.distance, 1e-4f);
  EXPECT_NEAR(canvas.transform().localPosition().z, c.distance, 1e-4f);
  const float scale = canvas.transform().localScale().y;
  EXPECT_NEAR(scale * 500.0f, c.height, 1e-3f) << "the canvas's height in world units";
  // One UI camera for each eye, and none where there is no eye to copy.
  EXPECT_EQ(canvas.uiCameras.size(), c.eyeOffset >= 0.0f ? 2u : 0u);
}

// With eyes, the distance grows in proportion to their offset: 0.07 gives 5 and 0.35, five times
// as much, gives 25. The tangents take half angles in radians: 0.6981317 is 40 degrees, half of
// 80, and 0.8726646 is 50 degrees, the half angle for a rig without cameras.
INSTANTIATE_TEST_SUITE_P(
    EyeSeparations, CanvasSizeTest,
    ::testing::Values(
        // scale 0.5, fov 90 at d = 2.5: h = 2 x 2.5 x tan 45 x 0.5 = 2.5.
        SizeCase{"Eyes0035", 0.035f, 90.0f, 0.5f, 2.5f, 2.5f},
        SizeCase{"Eyes007", 0.07f, 80.0f, 1.0f, 5.0f, 10.0f * std::tan(0.6981317f)},
        SizeCase{"Eyes035", 0.35f, 80.0f, 1.0f, 25.0f, 50.0f * std::tan(0.6981317f)},
        SizeCase{"NoCameras", -1.0f, 0.0f, 1.0f, 5.0f, 10.0f * std::tan(0.8726646f)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigTest, CanvasGetsTheMenuCameraAsEventCameraTheLayerOfMenusAndCamerasOfItsOwn) {
  VRCamera& rig = rigWithEyesAt(0.35f);
  VR_canvas& canvas = menu("Menu", {400.0f, 300.0f}, BindType::FixedInCenter);
  auto* ui = canvas.object().getComponent<engine::ui::Canvas>();
  EXPECT_EQ(ui->renderMode(), engine::ui::RenderMode::WorldSpace);
  ASSERT_NE(ui->worldCamera(), nullptr);
  EXPECT_EQ(&ui->worldCamera()->object(), &rig.transform().findPath("VRCamera/VR_UI_dummyCamera")->object());
  EXPECT_EQ(canvas.object().layer(), engine::kTransparentFxLayer);

  ASSERT_EQ(canvas.uiCameras.size(), 2u);
  frame();
  // Each UI camera is a stripped copy of the eye with the same index: it keeps the eye's offset
  // but none of its children, and hangs from the holder in this binding.
  for (std::size_t i = 0; i < 2; ++i) {
    engine::render::Camera& camera = *canvas.uiCameras[i];
    // Only bit 1 is set, so the camera draws a single layer.
    EXPECT_EQ(camera.cullingMask, 2u);
    // Clearing depth alone keeps the colours already drawn, so the menu lies over the scene and is
    // not hidden by its depth.
    EXPECT_EQ(camera.clearMode, engine::render::ClearMode::DepthOnly);
    EXPECT_EQ(camera.transform().childCount(), 0u);
    EXPECT_EQ(camera.transform().localPosition(), rig.cameras[i]->transform().localPosition());
    EXPECT_EQ(camera.transform().parent(), &canvas.parentGO->transform());
    ASSERT_NE(camera.object().getComponent<ChangeCameraEye>(), nullptr);
    // The copied component stays on the object but switched off, and the rig's list must still
    // hold just its two eyes.
    EXPECT_FALSE(camera.object().getComponent<ChangeCameraEye>()->enabled());
  }
  EXPECT_EQ(rig.cameras.size(), 2u) << "the copies are not eyes of the rig";
}

TEST_F(RigTest, AlwaysInViewFieldFollowsTheHeadAtTenTimesTheExcessAngleAndRestsInsideTheBand) {
  VRCamera& rig = rigWithEyesAt(0.35f);
  run(0.5);
  VR_canvas& canvas = menu("Menu", {400.0f, 500.0f}, BindType::AlwaysInViewField);
  engine::Transform& head = holdHead(rig);
  engine::Transform& holder = canvas.parentGO->transform();
  // The holder hangs from the rig and not from the head, so the head can turn without taking the
  // menu along. The UI cameras, in contrast, are children of the head.
  EXPECT_EQ(holder.parent(), &rig.transform());
  const float scale = canvas.transform().localScale().x;
  // The angle from the middle of the menu to its side edge at distance 25, in degrees, widened by
  // a fifth. At a scale of 0.05, for example, the half width is 10, atan(10 / 25) is 21.8 degrees
  // and the band 26.2.
  const float band = std::atan(400.0f * scale * 0.5f / 25.0f) * 57.29578f * 1.2f;
  EXPECT_NEAR(canvas.fieldViewAngle, band, 1e-4f);
  for (const auto& camera : canvas.uiCameras) EXPECT_EQ(camera->transform().parent(), &head);

  head.setLocalRotation(engine::euler(0.0f, band - 1.0f, 0.0f));
  run(1.0);
  EXPECT_NEAR(yawOf(holder), 0.0f, 1e-4f) << "inside the band the menu stays";

  head.setLocalRotation(engine::euler(0.0f, band + 10.0f, 0.0f));
  frame();
  // The speed is ten times the excess, so one frame of 1/60 s moves the holder by 1.67 degrees.
  EXPECT_NEAR(yawOf(holder), 100.0f / 60.0f, 1e-3f) << "10 degrees out: 100 degrees per second";
  frame();
  const float excess = 10.0f - 100.0f / 60.0f;
  // The excess left is 8.33 degrees, which gives 83.3 degrees per second and another 1.39 degrees,
  // 3.06 in all.
  EXPECT_NEAR(yawOf(holder), 100.0f / 60.0f + 10.0f * excess / 60.0f, 1e-3f) << "slowing down";
  // Each frame leaves 5/6 of the excess, so after two seconds practically nothing of it remains.
  run(2.0);
  EXPECT_NEAR(yawOf(holder), 10.0f, 1e-2f) << "back at the band's edge";

  // The holder comes to rest where the head is one band width away from it: -band - 20 + band =
  // -20.
  head.setLocalRotation(engine::euler(0.0f, -band - 20.0f, 0.0f));
  run(3.0);
  EXPECT_NEAR(yawOf(holder), -20.0f, 1e-2f) << "the other way";
}

TEST_F(RigTest, FixedOrientationStaysWhereTheUserLookedWhileTheHeadTurns) {
  VRCamera& rig = rigWithEyesAt(0.35f);
  run(0.5);
  // The head is turned before the menu is made, so a menu placed ahead of the rig instead of ahead
  // of the gaze would be found out.
  rig.vrCameraLocal->setLocalRotation(engine::euler(0.0f, 30.0f, 0.0f));
  VR_canvas& canvas = menu("Menu", {400.0f, 300.0f}, BindType::FixedOrientation);
  engine::Transform& head = holdHead(rig);
  // The canvas itself becomes a child of the rig here; it is not carried by the holder.
  EXPECT_EQ(canvas.transform().parent(), &rig.transform());
  const Vec3 placed = canvas.transform().position();
  const engine::Quat facing = canvas.transform().rotation();
  EXPECT_NEAR(engine::angleBetween(facing, head.rotation()), 0.0f, 0.05f);
  // The point 25 units along the gaze, the distance that belongs to eyes at 0.35.
  const Vec3 expected = head.position() + head.rotation() * Vec3(0.0f, 0.0f, 25.0f);
  EXPECT_NEAR(glm::length(placed - expected), 0.0f, 1e-3f);

  // Pitch and yaw both change, so a menu that followed either of them would move.
  head.setLocalRotation(engine::euler(10.0f, -40.0f, 0.0f));
  run(1.0);
  EXPECT_NEAR(glm::length(canvas.transform().position() - placed), 0.0f, 1e-5f);
  EXPECT_NEAR(engine::angleBetween(canvas.transform().rotation(), facing), 0.0f, 0.05f);
  EXPECT_NEAR(engine::angleBetween(canvas.uiCameras[0]->transform().rotation(), head.rotation()), 0.0f, 0.05f)
      << "the UI cameras turn with the head";
}

struct DeInitCase {
  BindType bind;
  // Whether the canvas's own object outlives the disabling of its component.
  bool menuSurvives;
};

class CanvasDeInitTest : public RigTest, public ::testing::WithParamInterface<DeInitCase> {};

TEST_P(CanvasDeInitTest, DisablingDestroysHolderAndCamerasAndTheMenuUnlessItIsFixedInPlace) {
  rigWithEyesAt(0.35f);
  VR_canvas& canvas = menu("Menu", {400.0f, 300.0f}, GetParam().bind);
  frame();
  // These references turn empty once their objects are destroyed. They are taken beforehand
  // because the canvas may be gone after the disabling.
  engine::Ref<engine::Object> menuObject(canvas.object());
  engine::Ref<engine::Object> holder = canvas.parentGO;
  engine::Ref<engine::render::Camera> camera = canvas.uiCameras[1];
  canvas.setEnabled(false);
  frame();
  EXPECT_FALSE(holder);
  EXPECT_FALSE(camera);
  EXPECT_EQ(static_cast<bool>(menuObject), GetParam().menuSurvives);
  // Past this point the canvas is used again, which is allowed only for the binding that keeps the
  // menu alive.
  if (!GetParam().menuSurvives) return;

  EXPECT_FALSE(canvas.initialized);
  canvas.setEnabled(true);
  EXPECT_TRUE(canvas.initialized);
  ASSERT_TRUE(canvas.parentGO);
  // Enabling builds a new holder and new cameras; the destroyed ones do not come back.
  EXPECT_NE(canvas.parentGO, holder);
  EXPECT_EQ(canvas.uiCameras.size(), 2u);
  EXPECT_TRUE(canvas.uiCameras[0]);
}

INSTANTIATE_TEST_SUITE_P(Bindings, CanvasDeInitTest,
                         ::testing::Values(DeInitCase{BindType::FixedOrientation, true},
                                           DeInitCase{BindType::FixedInCenter, false},
                                           DeInitCase{BindType::AlwaysInViewField, false}),
                         [](const auto& info) {
                           switch (info.param.bind) {
                             case BindType::FixedOrientation: return "FixedOrientation";
                             case BindType::FixedInCenter: return "FixedInCenter";
                             default: return "AlwaysInViewField";
                           }
                         });

// Initialisation counts as done even with no rig: the canvas is put under its holder, but it stays
// a screen overlay and gets no cameras. Disabling must still remove the holder.
TEST_F(RigTest, WithoutARigOnlyTheHolderIsMadeAndTheCanvasIsLeftAlone) {
  VR_canvas& canvas = menu("Menu", {400.0f, 300.0f}, BindType::FixedInCenter);
  EXPECT_TRUE(canvas.initialized);
  ASSERT_TRUE(canvas.parentGO);
  EXPECT_EQ(canvas.transform().parent(), &canvas.parentGO->transform());
  EXPECT_TRUE(canvas.uiCameras.empty());
  EXPECT_EQ(canvas.object().getComponent<engine::ui::Canvas>()->renderMode(),
            engine::ui::RenderMode::ScreenOverlay);
  engine::Ref<engine::Object> holder = canvas.parentGO;
  canvas.setEnabled(false);
  frame();
  EXPECT_FALSE(holder);
}

}  // namespace
}  // namespace interaction_testing
