// Where each eye's image goes: the layout formula, and ChangeCameraEye applying it to the rig's
// eye cameras as the lens distance and screen change.

#include "vr/eye_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "engine/prefs.h"
#include "tests/support/vr_test_support.h"
#include "vr/change_camera_eye.h"
#include "vr/zarvex_controller.h"

namespace {

using engine::render::ViewportRect;

// The layout's viewports and the cameras' have the same fields.
template <class Rect>
void expectViewport(const Rect& actual, const ViewportRect& expected,
                    float tolerance = 1e-4f) {
  // The default tolerance suits expected values written to four decimals; across 1920 px, 1e-4 is
  // about 0.2 px.
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.width, expected.width, tolerance);
  EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// x0 is where the eye's half of the screen starts: 0 for the left eye, 0.5 for the right. The last
// field stays false here; true selects the desktop editor's layout.
EyeLayout layoutOf(float w, float h, float dpi, float lens, float x0) {
  return computeEyeLayout({w, h, dpi, lens, x0, false});
}

TEST(EyeLayout, LensCentredViewportsFor1920x1080At420DpiWith55mm) {
  EXPECT_NEAR(1920.0f / 420.0f * 25.4f, 116.11f, 0.01f);
  EXPECT_NEAR(1080.0f / 420.0f * 25.4f, 65.31f, 0.01f);
  // In fractions of the width, hx = 27.5 / 116.114 = 0.23684, so the left lens centre is at 0.5 -
  // 0.23684 = 0.26316. The viewport is 2 * 0.23684 = 0.4737 wide and starts at 0.26316 - 0.23684 =
  // 0.0263. Its height is 55 / 65.314 = 0.8421, centred by y = (1 - 0.8421) / 2 = 0.0790.
  const EyeLayout left = layoutOf(1920, 1080, 420, 55, 0.0f);
  const EyeLayout right = layoutOf(1920, 1080, 420, 55, 0.5f);
  expectViewport(left.viewport, {0.0263f, 0.0790f, 0.4737f, 0.8421f});
  expectViewport(right.viewport, {0.5f, 0.0790f, 0.4737f, 0.8421f});
  // Keep goes with the lens-centred viewport: the eye camera's sideways offset stays whatever it
  // was.
  EXPECT_EQ(left.side, EyeSidePosition::Keep);
  // Each centred on its lens, 27.5 mm from the screen's centre.
  const float hx = 27.5f / 116.11f;
  EXPECT_NEAR(left.viewport.x + left.viewport.width / 2.0f, 0.5f - hx, 1e-4f);
  EXPECT_NEAR(right.viewport.x + right.viewport.width / 2.0f, 0.5f + hx, 1e-4f);
  // A square of side L: 0.4737 of 1920 px and 0.8421 of 1080 px are the same 909.5 px.
  EXPECT_NEAR(left.viewport.width * 1920.0f, left.viewport.height * 1080.0f, 0.1f);
}

// A lens distance of 0 is a valid choice, not an error: each eye fills its half, and Restore has
// the eye's standard side offset put back.
TEST(EyeLayout, FullScreenProfileGivesTheHalves) {
  expectViewport(layoutOf(1920, 1080, 420, 0, 0.0f).viewport, {0.0f, 0.0f, 0.5f, 1.0f});
  expectViewport(layoutOf(1920, 1080, 420, 0, 0.5f).viewport, {0.5f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(layoutOf(1920, 1080, 420, 0, 0.0f).side, EyeSidePosition::Restore);
}

TEST(EyeLayout, LensDistanceWiderThanHalfTheScreenShrinksTowardsTheOuterEdges) {
  // 80 mm on a 116 mm wide screen: hx = 0.3445 > 0.25.
  const float hx = 40.0f / (1920.0f / 420.0f * 25.4f);
  // The lens centre lies 0.5 - 0.3445 = 0.1555 from the outer edge, closer than to the screen's
  // centre, so that gap sets the half width: 2 * 0.1555 = 0.311. The left image spans 0 to 0.311
  // and the right one 0.689 to 1, each still centred on its lens.
  const EyeLayout left = layoutOf(1920, 1080, 420, 80, 0.0f);
  const EyeLayout right = layoutOf(1920, 1080, 420, 80, 0.5f);
  EXPECT_NEAR(left.viewport.width, 2.0f * (0.5f - hx), 1e-5f);
  EXPECT_NEAR(left.viewport.x + left.viewport.width / 2.0f, 0.5f - hx, 1e-5f);
  EXPECT_NEAR(left.viewport.x, 0.0f, 1e-5f);                       // out to the edge
  EXPECT_LE(left.viewport.x + left.viewport.width, 0.5f + 1e-6f);  // never past the centre
  EXPECT_GE(right.viewport.x, 0.5f - 1e-6f);
  EXPECT_NEAR(right.viewport.x + right.viewport.width, 1.0f, 1e-5f);  // out to the edge
  // The height is capped at the whole screen: 40 mm is more than half of 65 mm.
  EXPECT_FLOAT_EQ(left.viewport.height, 1.0f);
  // With the height at 1 nothing is left to centre, so y is 0. Uncapped, 80 mm on a 65.31 mm high
  // screen would give a height of 1.22 and a negative y.
  EXPECT_FLOAT_EQ(left.viewport.y, 0.0f);
}

// Screens whose diagonal is exactly the number of inches named: 3-4-5 triangles at 100 dpi.
struct DiagonalCase {
  float inches;
  bool lensCentred;
};
// GoogleTest finds PrintTo through the namespace of the parameter's type, so it has to stay beside
// the struct; without it a failure prints the parameter as raw bytes.
void PrintTo(const DiagonalCase& c, std::ostream* os) { *os << c.inches << " inches"; }
class EyeLayoutDiagonal : public ::testing::TestWithParam<DiagonalCase> {};

TEST_P(EyeLayoutDiagonal, PlausiblePhonesAreFrom3Point9To7Point1Inches) {
  // For 3.9 inches k is 78, so the screen is 312 x 234 px with a diagonal of 5 * 78 = 390 px,
  // which is 3.9 inches at 100 dpi.
  const float k = GetParam().inches * 100.0f / 5.0f;
  const float w = 4.0f * k, h = 3.0f * k;
  EXPECT_FLOAT_EQ(screenDiagonalInches(w, h, 100.0f), GetParam().inches);
  const EyeLayout layout = layoutOf(w, h, 100.0f, 55.0f, 0.0f);
  EXPECT_EQ(layout.side == EyeSidePosition::Keep, GetParam().lensCentred) << GetParam().inches;
  // Outside the range the 55 mm lens distance is ignored and the eye gets its plain half.
  if (!GetParam().lensCentred) expectViewport(layout.viewport, {0.0f, 0.0f, 0.5f, 1.0f});
}

// The cases sit in pairs on either side of each limit. Both limits belong to the range: 3.9 and
// 7.1 are still lens-centred, 3.8 and 7.2 are not.
INSTANTIATE_TEST_SUITE_P(Boundaries, EyeLayoutDiagonal,
                         ::testing::Values(DiagonalCase{3.8f, false}, DiagonalCase{3.9f, true},
                                           DiagonalCase{7.1f, true}, DiagonalCase{7.2f, false}));

struct AbsurdCase {
  const char* name;
  float width, height, dpi, lens;
};
void PrintTo(const AbsurdCase& c, std::ostream* os) { *os << c.name; }
class EyeLayoutAbsurd : public ::testing::TestWithParam<AbsurdCase> {};

TEST_P(EyeLayoutAbsurd, GivesTheHalfScreenLayout) {
  const AbsurdCase c = GetParam();
  // Both eyes are tried, because the fallback has to carry x0 into the viewport and not just
  // return the left half.
  for (float x0 : {0.0f, 0.5f}) {
    const EyeLayout layout = computeEyeLayout({c.width, c.height, c.dpi, c.lens, x0, false});
    EXPECT_EQ(layout.side, EyeSidePosition::Restore) << c.name;
    // EXPECT_NEAR fails on a NaN, so this also catches a bad input leaking into the viewport.
    expectViewport(layout.viewport, {x0, 0.0f, 0.5f, 1.0f});
  }
}

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case spoils one property of an otherwise plausible phone. The TV is 48 x 27 inches at 40
// dpi, a diagonal of about 55. The NaN cases matter because every ordered comparison with NaN is
// false, so a check that only rejects values below or above a limit would let them through.
INSTANTIATE_TEST_SUITE_P(Inputs, EyeLayoutAbsurd,
                         ::testing::Values(AbsurdCase{"density 0", 1920, 1080, 0, 55},
                                           AbsurdCase{"negative density", 1920, 1080, -420, 55},
                                           AbsurdCase{"density not a number", 1920, 1080, kNan, 55},
                                           AbsurdCase{"screen of 0 px", 0, 0, 420, 55},
                                           AbsurdCase{"screen of a TV", 1920, 1080, 40, 55},
                                           AbsurdCase{"lens 0.9 mm", 1920, 1080, 420, 0.9f},
                                           AbsurdCase{"lens not a number", 1920, 1080, 420, kNan},
                                           AbsurdCase{"lens infinite", 1920, 1080, 420, kInf}));

TEST(EyeLayout, DesktopEditorSwapsTheEyes) {
  // The editor flag wins over a screen and lens that would otherwise be lens-centred: the eye with
  // x0 = 0 gets the right half.
  const EyeLayout left = computeEyeLayout({1920, 1080, 420, 55, 0.0f, true});
  expectViewport(left.viewport, {0.5f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(left.side, EyeSidePosition::Mirror);
}

// The rig on the 1920x1080, 420 dpi phone, with `lens` stored as the chosen viewer.
class ChangeCameraEyeOnRig : public ::testing::Test {
 protected:
  void start(float lens) {
    // The preference is stored before the rig is added, so that the rig finds it when it starts
    // up.
    engine::Prefs* prefs = phone_.world().prefs();
    ASSERT_NE(prefs, nullptr);
    ASSERT_TRUE(prefs->setFloat(kLensDistancePrefKey, lens).ok());
    rig_ = &phone_.addRig();
    phone_.world().runFrames(2);
  }
  // Index 0 is the left eye and 1 the right. rig_ must be set first, by start() or by the test
  // itself.
  engine::render::Camera& eye(int i) { return *rig_->cameras.at(static_cast<std::size_t>(i)); }

  vr_testing::Phone phone_;
  VRCamera* rig_ = nullptr;
};

TEST_F(ChangeCameraEyeOnRig, EyesSitBehindTheLensesOfThe55mmViewer) {
  start(55.0f);
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 55.0f);
  expectViewport(eye(0).viewport, {0.0263f, 0.0790f, 0.4737f, 0.8421f});
  expectViewport(eye(1).viewport, {0.5f, 0.0790f, 0.4737f, 0.8421f});
  EXPECT_TRUE(eye(0).layerCullSpherical);
  EXPECT_EQ(eye(0).transform().localPosition().x, -0.35f);
}

TEST_F(ChangeCameraEyeOnRig, ChoosingTheFullScreenProfileRestoresHalvesAndSideOffsets) {
  start(55.0f);
  // Someone moved the eyes while the lens-centred layout left them alone.
  rig_->distanceBetweenEyes(0.2f);
  // The static is changed directly, without touching the preference: the layout has to notice the
  // new value on the next frame.
  ZarvexController::distanceBetweenLens = 0.0f;
  phone_.world().runFrame();
  expectViewport(eye(0).viewport, {0.0f, 0.0f, 0.5f, 1.0f});
  expectViewport(eye(1).viewport, {0.5f, 0.0f, 0.5f, 1.0f});
  // The offsets return to the standard 0.35 on either side, not to what distanceBetweenEyes(0.2f)
  // left.
  EXPECT_EQ(eye(0).transform().localPosition().x, -0.35f);
  EXPECT_EQ(eye(1).transform().localPosition().x, 0.35f);
}

TEST_F(ChangeCameraEyeOnRig, LayoutIsRedoneOnlyWhenScreenOrLensChanges) {
  start(0.0f);
  ChangeCameraEye& layout = *eye(0).object().getComponent<ChangeCameraEye>();
  EXPECT_EQ(layout.lastScreenWidth, 1920.0f);
  // This odd viewport is a marker: if it survives a frame, the layout did not run.
  eye(0).viewport = {0.1f, 0.1f, 0.2f, 0.2f};
  phone_.world().runFrame();
  expectViewport(eye(0).viewport, {0.1f, 0.1f, 0.2f, 0.2f});
  // The lens distance stays 0, so the new resolution alone has to trigger the layout. The halves
  // are the same at any size; their return is what shows that it ran.
  phone_.world().device().setResolution(2560, 1440);
  phone_.world().runFrame();
  expectViewport(eye(0).viewport, {0.0f, 0.0f, 0.5f, 1.0f});
  EXPECT_EQ(layout.lastScreenWidth, 2560.0f);
}

TEST_F(ChangeCameraEyeOnRig, StoredLensDistanceThatIsNotAFloatCountsAsAbsent) {
  engine::LogCapture log;
  // start() would store a float, so the string goes in by hand. The text "55" is not converted to
  // a number.
  ASSERT_TRUE(phone_.world().prefs()->setString(kLensDistancePrefKey, "55").ok());
  rig_ = &phone_.addRig();
  phone_.world().runFrames(2);
  EXPECT_EQ(ZarvexController::distanceBetweenLens, 0.0f);
  // One warning in total, although there are two eyes and two frames.
  EXPECT_EQ(log.countLevel(engine::LogLevel::Warning), 1u);
  expectViewport(eye(0).viewport, {0.0f, 0.0f, 0.5f, 1.0f});
}

}  // namespace
