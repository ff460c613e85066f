// Rect transforms, canvases' own rectangles and what graphics describe for drawing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui::test {
namespace {

using LayoutTest = UiTest;

// Compares each component with a small tolerance, since the world positions come out of chained
// float transforms.
void expectNear(Vec3 actual, Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// Anchors and pivot are all at the upper right, so the rectangle reaches from the pivot down and
// to the left. The pivot is at (200 - 10, 150 - 10) = (190, 140) in canvas units, or (1.9, 1.4) in
// the world, and the lower left corner is 1.0 and 0.5 less.
TEST_F(LayoutTest, AnchorsPivotAndSizeGiveTheRectangleAndItsWorldCorners) {
  Canvas& canvas = worldCanvas("Menu", 10.0f, {400.0f, 300.0f}, 0.01f);
  Object& o = canvas.object().addChild("TopRight");
  RectTransform& rt = o.addComponent<RectTransform>();
  rt.setAnchors({1.0f, 1.0f}, {1.0f, 1.0f});
  rt.setPivot({1.0f, 1.0f});
  rt.setSizeDelta({100.0f, 50.0f});
  rt.setAnchoredPosition({-10.0f, -10.0f});
  EXPECT_EQ(rt.rect(), (Rect{-100.0f, -50.0f, 100.0f, 50.0f}));
  const auto corners = rt.worldCorners();
  // Canvas units are 0.01 world units; the canvas's upper-right corner is (2, 1.5) from its centre.
  expectNear(corners[0], {0.9f, 0.9f, 10.0f});
  expectNear(corners[1], {0.9f, 1.4f, 10.0f});
  expectNear(corners[2], {1.9f, 1.4f, 10.0f});
  expectNear(corners[3], {1.9f, 0.9f, 10.0f});
}

// The panel gets its size from its parent, so resizing the canvas alone is enough to change it.
// The corner element keeps its offset from the lower left corner, wherever that corner moves.
TEST_F(LayoutTest, StretchedElementsFollowTheirParentAndAnchoredOnesKeepTheirPlace) {
  Canvas& canvas = worldCanvas("Menu", 10.0f, {400.0f, 300.0f});
  Object& panel = canvas.object().addChild("Panel");
  RectTransform& fill = panel.addComponent<RectTransform>();
  fill.stretchToParent();
  Object& corner = panel.addChild("Corner");
  RectTransform& rt = corner.addComponent<RectTransform>();
  rt.setAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
  rt.setAnchoredPosition({10.0f, 20.0f});
  EXPECT_EQ(fill.rect().size(), Vec2(400.0f, 300.0f));
  canvas.rectTransform()->setSizeDelta({800.0f, 600.0f});
  EXPECT_EQ(fill.rect().size(), Vec2(800.0f, 600.0f));
  // The local position is read from the plain transform, so the layout is brought up to date
  // first. The panel's lower left is then (-400, -300) from its centre, and the offset (10, 20)
  // gives (-390, -280).
  rt.updateLayout();
  EXPECT_EQ(Vec2(corner.transform().localPosition()), Vec2(-390.0f, -280.0f));
}

// A layout pass must not put the element back at its old anchored position. The move is taken over
// into anchoredPosition, and the depth of 9.9, slightly in front of the canvas at 10, is kept.
TEST_F(LayoutTest, AnElementMovedThroughItsTransformKeepsTheNewPlace) {
  Canvas& canvas = worldCanvas("Menu", 10.0f, {400.0f, 300.0f});
  Object& ring = element(canvas, "Ring", {0.0f, 0.0f}, {20.0f, 20.0f});
  ring.transform().setPosition({3.0f, 2.0f, 9.9f});
  RectTransform& rt = *ring.getComponent<RectTransform>();
  rt.updateLayout();
  expectNear(ring.transform().position(), {3.0f, 2.0f, 9.9f});
  EXPECT_EQ(rt.anchoredPosition(), Vec2(3.0f, 2.0f));
}

TEST_F(LayoutTest, TheCanvasPixelRectangleFollowsTheRenderMode) {
  Canvas& overlay = overlayCanvas("Overlay");
  EXPECT_EQ(overlay.pixelRect(), (Rect{0.0f, 0.0f, 800.0f, 600.0f}));
  EXPECT_EQ(overlay.rectTransform()->rect().size(), Vec2(800.0f, 600.0f));
  // An overlay canvas uses one world unit per pixel with its lower left corner at the origin, so
  // its centre lies at half the screen size.
  expectNear(overlay.transform().position(), {400.0f, 300.0f, 0.0f});

  // The scale factor divides the canvas's own units, not its pixels: 800 x 600 pixels at a scale
  // of 2 leave 400 x 300 units.
  overlay.setScaleFactor(2.0f);
  EXPECT_EQ(overlay.rectTransform()->rect().size(), Vec2(400.0f, 300.0f));
  LogCapture log;
  // A scale of zero would leave the canvas without a finite size, so it is refused with one error
  // and the previous 2 stays.
  overlay.setScaleFactor(0.0f);
  EXPECT_EQ(overlay.scaleFactor(), 2.0f);
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);

  Canvas& inCamera = overlayCanvas("InCamera");
  inCamera.setRenderMode(RenderMode::ScreenCamera);
  inCamera.setWorldCamera(&camera());
  // The right half of the screen. The canvas was given its camera before this change, so the pixel
  // rectangle has to be worked out from the camera's present viewport.
  camera().viewport = render::ViewportRect{0.5f, 0.0f, 0.5f, 1.0f};
  EXPECT_EQ(inCamera.pixelRect(), (Rect{400.0f, 0.0f, 400.0f, 600.0f}));
  inCamera.setPlaneDistance(10.0f);
  const auto corners = inCamera.rectTransform()->worldCorners();
  // It fills the camera's view at 10 units: 2 * 10 * tan 30 high.
  EXPECT_NEAR(corners[1].y - corners[0].y, 20.0f * std::tan(30.0f * kDegToRad), 1e-3f);
  EXPECT_NEAR(corners[0].z, 10.0f, 1e-4f);

  Canvas& inWorld = worldCanvas("World", 5.0f, {500.0f, 250.0f}, 0.01f);
  // In the world the rectangle is the canvas's size in its own units. Neither the screen nor the
  // scale of 0.01 has a part in it.
  EXPECT_EQ(inWorld.pixelRect(), (Rect{0.0f, 0.0f, 500.0f, 250.0f}));
}

// One image setup and the single quad it must yield. rect is measured from the image's centre and
// uv is x, y, width and height within the texture.
struct FillCase {
  const char* name;
  ImageType type;
  FillMethod method;
  int origin;
  float amount;
  Rect rect;
  Vec4 uv;
  QuadFill fill;
};

class ImageFillTest : public UiTest, public ::testing::WithParamInterface<FillCase> {};

// The image is 100 x 50 about its centre, so its full rectangle is (-50, -25, 100, 50). Each row
// expects exactly one quad.
TEST_P(ImageFillTest, AFilledImageDescribesTheFilledPart) {
  const FillCase& c = GetParam();
  Object& o = world().createObject("Image");
  o.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {100.0f, 50.0f});
  Image& image = o.addComponent<Image>();
  image.type = c.type;
  image.fillMethod = c.method;
  image.fillOrigin = c.origin;
  image.setFillAmount(c.amount);
  std::vector<UiQuad> quads;
  image.collectQuads(quads);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].rect, c.rect);
  EXPECT_EQ(quads[0].uvRect, c.uv);
  EXPECT_EQ(quads[0].fill, c.fill);
  EXPECT_EQ(quads[0].texture, nullptr) << "no sprite: the plain colour";
}

// Straight fills cut the rectangle and the texture coordinates alike. A quarter from the right is
// 25 wide, starts at 50 - 25 = 25 and takes the texture from 0.75 on. A radial fill keeps the
// whole quad and marks it instead, unless it is full: 7.0 is clamped to 1 and needs no mark. The
// Simple row shows that fill method and amount are ignored for that type.
INSTANTIATE_TEST_SUITE_P(
    Fills, ImageFillTest,
    ::testing::Values(
        FillCase{"Simple", ImageType::Simple, FillMethod::Radial360, 0, 0.3f,
                 {-50.0f, -25.0f, 100.0f, 50.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, QuadFill::None},
        FillCase{"HorizontalFromLeft", ImageType::Filled, FillMethod::Horizontal, 0, 0.25f,
                 {-50.0f, -25.0f, 25.0f, 50.0f}, {0.0f, 0.0f, 0.25f, 1.0f}, QuadFill::None},
        FillCase{"HorizontalFromRight", ImageType::Filled, FillMethod::Horizontal, 1, 0.25f,
                 {25.0f, -25.0f, 25.0f, 50.0f}, {0.75f, 0.0f, 0.25f, 1.0f}, QuadFill::None},
        FillCase{"VerticalFromTop", ImageType::Filled, FillMethod::Vertical, 1, 0.5f,
                 {-50.0f, 0.0f, 100.0f, 25.0f}, {0.0f, 0.5f, 1.0f, 0.5f}, QuadFill::None},
        FillCase{"RadialPart", ImageType::Filled, FillMethod::Radial360, 2, 0.25f,
                 {-50.0f, -25.0f, 100.0f, 50.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, QuadFill::Radial360},
        FillCase{"RadialFull", ImageType::Filled, FillMethod::Radial360, 2, 7.0f,
                 {-50.0f, -25.0f, 100.0f, 50.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, QuadFill::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, FillAmountsAreClampedAndNonNumbersRefused) {
  Image& image = world().createObject("Ring").addComponent<Image>();
  image.type = ImageType::Filled;
  image.setFillAmount(-0.5f);
  EXPECT_EQ(image.fillAmount(), 0.0f);
  // An amount of zero must give no quad at all, not one of zero width.
  std::vector<UiQuad> quads;
  image.collectQuads(quads);
  EXPECT_TRUE(quads.empty()) << "nothing of an empty fill is drawn";
  image.setFillAmount(1.5f);
  EXPECT_EQ(image.fillAmount(), 1.0f);
  LogCapture log;
  // NaN cannot be clamped into the range by comparing, so it is refused and the last good amount,
  // 1.0, stays.
  image.setFillAmount(std::nanf(""));
  EXPECT_EQ(image.fillAmount(), 1.0f);
  EXPECT_EQ(log.lines(LogLevel::Error).size(), 1u);
}

// Inner has no group of its own, so its alpha comes from its ancestors: 0.5 * 0.5 = 0.25. Once the
// middle group ignores its parents the walk stops there and 0.5 remains.
TEST_F(LayoutTest, GroupAlphasMultiplyDownToTheFirstGroupIgnoringItsParents) {
  Object& outer = world().createObject("Outer");
  outer.addComponent<CanvasGroup>().alpha = 0.5f;
  Object& middle = outer.addChild("Middle");
  CanvasGroup& mid = middle.addComponent<CanvasGroup>();
  mid.alpha = 0.5f;
  Object& inner = middle.addChild("Inner");
  EXPECT_FLOAT_EQ(groupAlpha(inner), 0.25f);
  mid.ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(groupAlpha(inner), 0.5f);
  mid.alpha = 1.7f;
  EXPECT_FLOAT_EQ(groupAlpha(inner), 1.0f) << "a fade overshooting 1 is clamped";
  mid.interactable = false;
  EXPECT_FALSE(groupsAllowInteraction(inner));
  // A group affects its own object and what lies below it, never its ancestors, so the outer
  // object still allows interaction.
  EXPECT_TRUE(groupsAllowInteraction(outer));
}

TEST_F(LayoutTest, TextLaysItsGlyphsOutInsideItsRectangle) {
  // The glyphs come from an installed font, so without it the test is skipped and not failed.
  if (!defaultFont()->available()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is missing";
  Object& o = world().createObject("Label");
  o.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {120.0f, 60.0f});
  Text& text = o.addComponent<Text>();
  text.fontSize = 20;
  text.alignment = gui::TextAnchor::MiddleCenter;
  text.setText("Sign in with your account");
  std::vector<UiQuad> quads;
  text.collectQuads(quads);
  // The text has 21 letters. The bound is kept loose, as the test is about where the glyphs lie
  // and not about their exact number.
  ASSERT_GT(quads.size(), 10u);
  // Both start far outside the rectangle on the wrong side, so the first glyph replaces them.
  float top = -1e9f;
  float bottom = 1e9f;
  for (const UiQuad& q : quads) {
    EXPECT_GE(q.rect.x, -60.0f);
    EXPECT_LE(q.rect.x + q.rect.width, 60.0f);
    EXPECT_GE(q.rect.y, -30.0f);
    EXPECT_LE(q.rect.y + q.rect.height, 30.0f);
    EXPECT_NE(q.glyphPage, nullptr);
    top = std::max(top, q.rect.y + q.rect.height);
    bottom = std::min(bottom, q.rect.y);
  }
  // At font size 20 the glyphs of a single line do not span 30 units, so a greater span needs at
  // least two lines.
  EXPECT_GT(top - bottom, 30.0f) << "wrapped onto more than one line";
}

}  // namespace
}  // namespace engine::ui::test
