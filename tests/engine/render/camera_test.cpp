// Camera math without a graphics device: pixel rectangles, matrices, the points and rays the
// gaze code casts, the main camera, and copies of a camera.

#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "engine/log.h"
#include "engine/render/render_target.h"
#include "engine/world.h"

namespace engine::render {
namespace {

// Sets the two screen sizes and leaves the rest of the profile at its defaults, so a test names
// just what its pixel numbers depend on.
DeviceProfile screenOf(int width, int height) {
  DeviceProfile profile;
  profile.screenWidth = width;
  profile.screenHeight = height;
  return profile;
}

::testing::AssertionResult near3(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
  // One distance covers all three components, so the tolerance bounds their combined error. A NaN
  // component makes the comparison false and ends in the failure branch.
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z
                                       << "), expected (" << expected.x << ", " << expected.y
                                       << ", " << expected.z << ")";
}

class CameraTest : public ::testing::Test {
 protected:
  // A 200x100 screen: aspect 2 for a full-screen camera.
  World world{std::make_unique<SteppedClock>(), screenOf(200, 100)};
  // References into the world declared above: members are built in order of declaration, so world
  // has to stay first.
  Object& object = world.createObject("Eye");
  Camera& camera = object.addComponent<Camera>();
};

struct RectCase {
  const char* label;
  ViewportRect viewport;
  int width;
  int height;
  PixelRect expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RectCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RectCase& c, std::ostream* out) { *out << c.label; }

class PixelRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(PixelRectTest, EachEdgeRoundsToTheNearestPixelInsideTheTarget) {
  const RectCase& c = GetParam();
  // The expected numbers come from rounding both edges and subtracting, not from rounding the
  // size: the second third runs from 33.33 to 66.67, so from 33 to 67, which is 34 wide, though
  // 33.33 alone would round to 33.
  EXPECT_EQ(Camera::pixelRect(c.viewport, c.width, c.height), c.expected);
}

// Rounding by edges also makes the lens case square: 0.0790 x 1080 = 85.3 and 0.9211 x 1080 =
// 994.8 give rows 85 to 995, 910 high, where the height alone, 909.47, would give 909. Edges are
// clamped to the target: 300 to 400 on a screen 200 wide becomes 200 to 200, width 0.
INSTANTIATE_TEST_SUITE_P(
    Viewports, PixelRectTest,
    ::testing::Values(
        RectCase{"WholeScreen", {0, 0, 1, 1}, 200, 100, {0, 0, 200, 100}},
        RectCase{"LeftEye", {0, 0, 0.5f, 1}, 200, 100, {0, 0, 100, 100}},
        RectCase{"RightEye", {0.5f, 0, 0.5f, 1}, 200, 100, {100, 0, 100, 100}},
        // Thirds of 100 pixels meet without a gap or an overlap: 33 + 34 + 33.
        RectCase{"FirstThird", {0, 0, 1.0f / 3, 1}, 100, 10, {0, 0, 33, 10}},
        RectCase{"SecondThird", {1.0f / 3, 0, 1.0f / 3, 1}, 100, 10, {33, 0, 34, 10}},
        RectCase{"LastThird", {2.0f / 3, 0, 1.0f / 3, 1}, 100, 10, {67, 0, 33, 10}},
        // The left eye behind a 55 mm lens on a 1920x1080 phone of 420 dpi: a square.
        RectCase{"LensCentredLeftEye", {0.0263f, 0.0790f, 0.4737f, 0.8421f}, 1920, 1080,
                 {50, 85, 910, 910}},
        RectCase{"CutAtTheLeftEdge", {-0.25f, 0, 0.5f, 1}, 200, 100, {0, 0, 50, 100}},
        RectCase{"CutAtTheTopEdge", {0, 0.75f, 1, 0.5f}, 200, 100, {0, 75, 200, 25}},
        RectCase{"WhollyOutside", {1.5f, 0, 0.5f, 1}, 200, 100, {200, 0, 0, 100}},
        // A coordinate that is not a number makes both its edges 0.
        RectCase{"NotANumber", {std::numeric_limits<float>::quiet_NaN(), 0, 1, 1}, 200, 100,
                 {0, 0, 0, 100}}));

TEST_F(CameraTest, PixelRectComesFromTheScreenOrTheTargetTexture) {
  camera.viewport = {0.5f, 0, 0.5f, 1};
  EXPECT_EQ(camera.pixelRect(), (PixelRect{100, 0, 100, 100}));
  EXPECT_FLOAT_EQ(camera.aspect(), 1.0f);
  // A target texture takes over from the screen: half of 64 is 32. The resize to 300 below must
  // not show until the texture is reset, and then x is 0.5 x 300 = 150.
  camera.targetTexture = RenderTarget::create(64, 32);
  EXPECT_EQ(camera.targetWidth(), 64);
  EXPECT_EQ(camera.pixelRect(), (PixelRect{32, 0, 32, 32}));
  world.device().setResolution(300, 100);
  EXPECT_EQ(camera.pixelRect(), (PixelRect{32, 0, 32, 32}));
  camera.targetTexture.reset();
  EXPECT_EQ(camera.pixelRect(), (PixelRect{150, 0, 150, 100}));
}

TEST_F(CameraTest, AnEmptyViewportHasAspectOne) {
  // Left and right edges both fall on pixel 40 (0.2 x 200), so the rectangle is 0 wide and 50
  // high. Aspect falls back to 1 instead of 0 / 50 = 0.
  camera.viewport = {0.2f, 0.2f, 0.0f, 0.5f};
  EXPECT_TRUE(camera.pixelRect().empty());
  EXPECT_FLOAT_EQ(camera.aspect(), 1.0f);
}

TEST_F(CameraTest, ATemplateCameraWithoutTargetHasNoPixels) {
  // A template is made without a world, so there is no screen to measure and the rectangle is
  // empty until a target texture supplies a size.
  auto original = Object::makeTemplate("Template");
  Camera& templateCamera = original->addComponent<Camera>();
  EXPECT_TRUE(templateCamera.pixelRect().empty());
  templateCamera.targetTexture = RenderTarget::create(16, 8);
  EXPECT_EQ(templateCamera.pixelRect(), (PixelRect{0, 0, 16, 8}));
}

TEST_F(CameraTest, ProjectionPutsTheNearPlaneAtMinusOneAndTheFarPlaneAtPlusOne) {
  camera.nearPlane = 0.5f;
  camera.farPlane = 50.0f;
  const Mat4 projection = camera.projectionMatrix();
  for (const auto& [z, expected] : {std::pair{0.5f, -1.0f}, std::pair{50.0f, 1.0f}}) {
    const Vec4 clip = projection * Vec4(0.0f, 0.0f, z, 1.0f);
    EXPECT_NEAR(clip.z / clip.w, expected, 1e-5f) << z;
  }
}

TEST_F(CameraTest, WorldPointsLandOnTheScreenAsTheCameraSeesThem) {
  camera.fieldOfView = 90.0f;
  // At 10 units the view is 20 high and (aspect 2) 40 wide.
  EXPECT_TRUE(near3(camera.worldToScreenPoint({0, 0, 10}), {100, 50, 10}));
  // Half the height at depth 10 is 10 x tan 45° = 10 and half the width 20, so (20, 10) is the
  // upper-right corner. The returned z is the distance along the view axis, not a depth-buffer
  // value.
  EXPECT_TRUE(near3(camera.worldToScreenPoint({20, 10, 10}), {200, 100, 10}));
  EXPECT_TRUE(near3(camera.worldToScreenPoint({-10, -5, 10}), {50, 25, 10}));
  EXPECT_TRUE(near3(camera.worldToViewportPoint({20, -10, 10}), {1, 0, 10}));

  // Turned a quarter to the right, the camera looks along +x and its right is -z.
  object.transform().setPosition({1, 2, 3});
  object.transform().setLocalEulerAngles({0, 90, 0});
  EXPECT_TRUE(near3(camera.worldToScreenPoint({11, 2, 3}), {100, 50, 10}));
  // This point is 10 ahead and 5 to the right, which lands at 100 + 5 / 20 x 100 = 125. The next
  // one is 10 behind the camera, and a negative z is how a caller can tell.
  EXPECT_GT(camera.worldToScreenPoint({11, 2, -2}).x, 100.0f);
  EXPECT_LT(camera.worldToScreenPoint({-9, 2, 3}).z, 0.0f);
}

TEST_F(CameraTest, ScreenPointsAndWorldPointsRoundTrip) {
  object.transform().setPosition({0.5f, -1, 2});
  object.transform().setLocalEulerAngles({20, 30, 10});
  camera.viewport = {0.5f, 0, 0.5f, 1};
  for (const Vec3 world : {Vec3(0, 0, 10), Vec3(3, -2, 8), Vec3(-4, 5, 20)}) {
    // The z of the screen point carries the depth; without it a pixel would stand for a whole ray
    // and have no single world point.
    const Vec3 screen = camera.worldToScreenPoint(world);
    EXPECT_TRUE(near3(camera.screenToWorldPoint(screen), world)) << world.x;
  }
}

TEST_F(CameraTest, ARayThroughTheViewportCentreRunsAlongTheViewAxisFromTheNearPlane) {
  object.transform().setPosition({1, 1, 1});
  object.transform().setLocalEulerAngles({0, 90, 0});
  camera.viewport = {0.5f, 0, 0.5f, 1};
  camera.nearPlane = 0.25f;
  // Viewport coordinates are fractions of the camera's own rectangle, so 0.5 is its middle
  // wherever the rectangle lies. The origin is 0.25 along +x from x = 1, on the near plane, hence
  // 1.25.
  const Ray centre = camera.viewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_TRUE(near3(centre.direction, {1, 0, 0}, 1e-5f));
  EXPECT_TRUE(near3(centre.origin, {1.25f, 1, 1}, 1e-5f));
  // The same ray from the pixel at the middle of the right half of the screen.
  const Ray fromPixel = camera.screenPointToRay({150, 50, 0});
  EXPECT_TRUE(near3(fromPixel.direction, centre.direction, 1e-5f));
}

TEST_F(CameraTest, ARayThroughACornerGoesThroughTheCornerOfTheView) {
  camera.fieldOfView = 90.0f;
  const Ray corner = camera.screenPointToRay({0, 0, 0});
  // At depth 1 the view reaches 1 down (tan 45°) and, with aspect 2, 2 to the left, which gives
  // (-2, -1, 1) before normalizing.
  EXPECT_TRUE(near3(corner.direction, glm::normalize(Vec3(-2, -1, 1)), 1e-5f));
  // Every point along it shows at that corner.
  const Vec3 far = corner.origin + corner.direction * 30.0f;
  const Vec3 screen = camera.worldToScreenPoint(far);
  EXPECT_NEAR(screen.x, 0.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 0.0f, 1e-3f);
}

TEST_F(CameraTest, TheCameraObjectsScaleChangesNothing) {
  const Vec3 before = camera.worldToScreenPoint({1, 2, 10});
  object.transform().setLocalScale({3, 0.5f, 2});
  EXPECT_TRUE(near3(camera.worldToScreenPoint({1, 2, 10}), before));
}

struct ProblemCase {
  const char* label;
  float fieldOfView;
  float nearPlane;
  float farPlane;
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.label; }

// Takes the parameter through WithParamInterface because CameraTest already derives from Test;
// TestWithParam would bring in a second Test base.
class CameraSettingsTest : public CameraTest, public ::testing::WithParamInterface<ProblemCase> {};

TEST_P(CameraSettingsTest, OutOfRangeSettingsAreNamedAndTheMathStaysFinite) {
  camera.fieldOfView = GetParam().fieldOfView;
  camera.nearPlane = GetParam().nearPlane;
  camera.farPlane = GetParam().farPlane;
  // The problem is reported, yet the matrices must still give finite numbers: a zero field of view
  // has tan 0 = 0, and near and far both at 5 make far - near 0.
  EXPECT_TRUE(camera.settingsProblem().has_value());
  const Vec3 screen = camera.worldToScreenPoint({0, 0, 10});
  EXPECT_TRUE(std::isfinite(screen.x) && std::isfinite(screen.y));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CameraSettingsTest,
    ::testing::Values(ProblemCase{"ZeroFieldOfView", 0.0f, 0.3f, 1000.0f},
                      ProblemCase{"StraightFieldOfView", 180.0f, 0.3f, 1000.0f},
                      ProblemCase{"NaNFieldOfView", std::numeric_limits<float>::quiet_NaN(), 0.3f,
                                  1000.0f},
                      ProblemCase{"ZeroNear", 60.0f, 0.0f, 1000.0f},
                      ProblemCase{"FarBeforeNear", 60.0f, 5.0f, 5.0f},
                      ProblemCase{"InfiniteFar", 60.0f, 0.3f,
                                  std::numeric_limits<float>::infinity()}));

TEST_F(CameraTest, DefaultSettingsHaveNoProblem) { EXPECT_FALSE(camera.settingsProblem()); }

TEST(MainCamera, IsTheFirstEnabledCameraOnAnActiveObjectTaggedMainCamera) {
  World world;
  EXPECT_EQ(Camera::main(world), nullptr);
  Object& untagged = world.createObject("Untagged");
  untagged.addComponent<Camera>();
  EXPECT_EQ(Camera::main(world), nullptr);

  // The inactive and disabled cameras come before the expected one, so skipping them is what lets
  // Eye win. Eye is a child, which shows that the search goes below root objects.
  Object& inactive = world.createObject("Inactive");
  inactive.setTag("MainCamera");
  inactive.addComponent<Camera>();
  inactive.setActive(false);
  Object& disabled = world.createObject("Disabled");
  disabled.setTag("MainCamera");
  disabled.addComponent<Camera>().setEnabled(false);
  Object& rig = world.createObject("Rig");
  Object& eye = rig.addChild("Eye");
  eye.setTag("MainCamera");
  Camera& expected = eye.addComponent<Camera>();
  Object& later = world.createObject("Later");
  later.setTag("MainCamera");
  later.addComponent<Camera>();

  EXPECT_EQ(Camera::main(world), &expected);
  inactive.setActive(true);
  EXPECT_EQ(Camera::main(world), inactive.getComponent<Camera>());
}

TEST(CameraCopy, KeepsTheSettingsSharesTheTargetAndComesLaterInOrder) {
  World world;
  Object& original = world.createObject("Eye");
  Camera& camera = original.addComponent<Camera>();
  camera.viewport = {0.5f, 0.1f, 0.5f, 0.8f};
  camera.depth = -100.0f;
  camera.clearMode = ClearMode::DepthOnly;
  camera.backgroundColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
  camera.cullingMask = layerBit(kTransparentFxLayer);
  camera.fieldOfView = 95.0f;
  camera.nearPlane = 0.05f;
  camera.farPlane = 40.0f;
  camera.targetTexture = RenderTarget::create(8, 8);
  camera.layerCullDistances[3] = 12.0f;
  camera.layerCullSpherical = true;

  Camera& copy = *world.instantiate(original).getComponent<Camera>();
  EXPECT_EQ(copy.viewport, camera.viewport);
  EXPECT_EQ(copy.depth, -100.0f);
  EXPECT_EQ(copy.clearMode, ClearMode::DepthOnly);
  EXPECT_EQ(copy.backgroundColor, camera.backgroundColor);
  EXPECT_EQ(copy.cullingMask, 2u);
  EXPECT_EQ(copy.fieldOfView, 95.0f);
  EXPECT_EQ(copy.nearPlane, 0.05f);
  EXPECT_EQ(copy.farPlane, 40.0f);
  EXPECT_EQ(copy.targetTexture, camera.targetTexture);
  EXPECT_EQ(copy.layerCullDistances[3], 12.0f);
  EXPECT_TRUE(copy.layerCullSpherical);
  EXPECT_GT(copy.creationOrder(), camera.creationOrder());
}

// Casts to the numbers, so reordering the enumerators breaks the test. Counting starts at 1, so a
// zero is none of these modes.
TEST(ClearMode, HasTheNumbersTheSystemWrites) {
  EXPECT_EQ(static_cast<int>(ClearMode::Skybox), 1);
  EXPECT_EQ(static_cast<int>(ClearMode::SolidColor), 2);
  EXPECT_EQ(static_cast<int>(ClearMode::DepthOnly), 3);
  EXPECT_EQ(static_cast<int>(ClearMode::Nothing), 4);
}

}  // namespace
}  // namespace engine::render
