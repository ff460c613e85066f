/*
 * Checks what a GUI pass puts on a 64 x 36 screen by reading its pixels back. A draw call queues a
 * command, and renderPass renders the queue, which empties it, and returns the pixels in GUI
 * coordinates. Tests with several passes call beginFrame before each later one, which resets
 * colour and matrix, and clearScreen where old pixels would spoil the count. Coverage gives both
 * the number of matching pixels and their bounding box, so a shape is checked by its area and its
 * place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/gui.h"
#include "tests/engine/gui/gui_render_fixture.h"

namespace engine::gui::test {
namespace {

// Alpha is compared too, so see-through red does not count as red; two steps per channel leave
// room for rounding.
bool isRed(const Rgba& p) { return nearRgba(p, kRed, 2); }

// The rectangle is {36, 0, -36, -64}, with corners (36, 0) and (0, -64). A quarter turn about the
// origin takes (x, y) to (-y, x), so they land on (0, 36) and (64, 0), the lower-left and
// upper-right corners of the screen.
TEST_F(GuiRenderTest, OverlayTurnedAQuarterAboutTheOriginCoversTheScreenWithTheSwappedRectangle) {
  const render::Texture calibration = solid(kRedColour);
  const float w = static_cast<float>(kWidth);
  const float h = static_cast<float>(kHeight);
  const Rect turned{h, 0.0f, -h, -w};

  // Unturned, the rectangle lies wholly above the screen.
  gui_.drawTexture(turned, &calibration);
  EXPECT_EQ(renderPass().coverage(isRed).count, 0);

  gui_.beginFrame(world_);
  gui_.rotateAroundPivot(90.0f, {0.0f, 0.0f});
  gui_.drawTexture(turned, &calibration, ScaleMode::StretchToFill);
  EXPECT_EQ(renderPass().coverage(isRed).count, kWidth * kHeight);

  // As the sped-up intro fades it in: half opacity, cropped to cover, still every pixel.
  clearScreen();
  gui_.beginFrame(world_);
  gui_.setColor(render::Color(1.0f, 1.0f, 1.0f, 0.5f));
  gui_.rotateAroundPivot(90.0f, {0.0f, 0.0f});
  gui_.drawTexture(turned, &calibration, ScaleMode::ScaleAndCrop);
  // Half of 255 over black gives 128, while the screen's own alpha is expected to stay 255.
  const Screenshot faded = renderPass();
  EXPECT_EQ(faded.coverage([](const Rgba& p) { return nearRgba(p, {128, 0, 0, 255}, 2); }).count,
            kWidth * kHeight);
}

// The maxima are inclusive: 10 + 20 - 1 = 29 across and 5 + 8 - 1 = 12 down.
TEST_F(GuiRenderTest, TextureLandsInItsRectangleCountedFromTheTopLeft) {
  const render::Texture red = solid(kRedColour);
  gui_.drawTexture({10.0f, 5.0f, 20.0f, 8.0f}, &red);
  EXPECT_EQ(gui_.pendingCommands(), 1u);
  const Screenshot shot = renderPass();
  const Screenshot::Coverage c = shot.coverage(isRed);
  EXPECT_EQ(c.count, 20 * 8);
  EXPECT_EQ(c.xMin, 10);
  EXPECT_EQ(c.yMin, 5);
  EXPECT_EQ(c.xMax, 29);
  EXPECT_EQ(c.yMax, 12);
  EXPECT_EQ(gui_.pendingCommands(), 0u) << "render forgets what it drew";
}

TEST_F(GuiRenderTest, RenderLeavesTheDevicesTargetAndViewportAsItFoundThem) {
  auto other = render::RenderTexture::create(device(), 16, 16);
  ASSERT_TRUE(other);
  device().setTarget(*other);
  // Smaller than the 16 x 16 target, so a render that merely reset the viewport to the whole
  // target would be noticed.
  ASSERT_TRUE(device().setViewport({2, 2, 8, 8}));
  const render::Texture red = solid(kRedColour);
  gui_.drawTexture({0.0f, 0.0f, 4.0f, 4.0f}, &red);
  // Called directly, because renderPass binds and clears the target itself and would hide what
  // render leaves behind.
  gui_.render(device(), *screen_);
  ASSERT_NE(device().target(), nullptr);
  EXPECT_TRUE(*device().target() == *other);
  EXPECT_EQ(device().viewport(), (render::PixelRect{2, 2, 8, 8}));
  // The target is a local that ends with this test, before TearDown uses the device, so it is
  // unbound first.
  device().clearTarget();
}

// Four columns, red, green, blue, white, drawn by a mode into a 16 x 16 square at (8, 8).
struct ScaleCase {
  const char* name;
  ScaleMode mode;
  // The pixels covered, GUI coordinates, inclusive.
  int xMin, yMin, xMax, yMax;
  // The colours seen from left to right, each over an equal share of the covered width.
  std::vector<Rgba> bands;
};

TEST_F(GuiRenderTest, ScaleModesCoverTheirShareOfTheRectangle) {
  // The picture is 4 x 2 and the square 16 x 16. Cropping scales by 8 to 32 x 16 and shows the
  // middle 16 pixels, which are columns two and three. Fitting scales by 4 to 16 x 8, centred from
  // y = 8 + (16 - 8) / 2 = 12 down to 19.
  const std::vector<ScaleCase> cases = {
      {"stretch", ScaleMode::StretchToFill, 8, 8, 23, 23, {kRed, kGreen, kBlue, kWhite}},
      {"crop keeps the middle half", ScaleMode::ScaleAndCrop, 8, 8, 23, 23, {kGreen, kBlue}},
      {"fit leaves bands above and below", ScaleMode::ScaleToFit, 8, 12, 23, 19,
       {kRed, kGreen, kBlue, kWhite}},
  };
  // Both rows are alike, so the colour of a pixel depends on its column alone.
  const render::Texture columns =
      picture(4, 2, {kRedColour, kGreenColour, kBlueColour, kWhiteColour, kRedColour,
                     kGreenColour, kBlueColour, kWhiteColour});
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    clearScreen();
    gui_.beginFrame(world_);
    gui_.drawTexture({8.0f, 8.0f, 16.0f, 16.0f}, &columns, c.mode);
    const Screenshot shot = renderPass();
    const Screenshot::Coverage covered = shot.drawn();
    EXPECT_EQ(covered.xMin, c.xMin);
    EXPECT_EQ(covered.yMin, c.yMin);
    EXPECT_EQ(covered.xMax, c.xMax);
    EXPECT_EQ(covered.yMax, c.yMax);
    // A count equal to the area of the bounding box means that the box has no holes.
    EXPECT_EQ(covered.count, (c.xMax - c.xMin + 1) * (c.yMax - c.yMin + 1));
    // Four bands are 4 pixels wide and two are 8. At the last column, x = 23, the index is 15 / 4
    // = 3 or 15 / 8 = 1, still inside the list. The covered width must divide evenly by the bands
    // for this to hold.
    const int bandWidth = (c.xMax - c.xMin + 1) / static_cast<int>(c.bands.size());
    for (int x = c.xMin; x <= c.xMax; ++x) {
      EXPECT_TRUE(nearRgba(shot.at(x, (c.yMin + c.yMax) / 2), c.bands[(x - c.xMin) / bandWidth]))
          << "column " << x;
    }
  }
}

// The tint multiplies the texel: white times (1, 0.5, 0) reads back as (255, 128, 0). The second
// square sits beside the first, so it can be sampled without clearing the screen.
TEST_F(GuiRenderTest, ColourTintsWhatIsDrawnUntilTheNextPass) {
  const render::Texture white = solid(kWhiteColour);
  gui_.setColor(render::Color(1.0f, 0.5f, 0.0f, 1.0f));
  gui_.drawTexture({0.0f, 0.0f, 8.0f, 8.0f}, &white);
  Screenshot shot = renderPass();
  EXPECT_TRUE(nearRgba(shot.at(4, 4), {255, 128, 0, 255}, 2));

  gui_.beginFrame(world_);
  EXPECT_EQ(gui_.color(), render::Color(1.0f));
  gui_.drawTexture({8.0f, 0.0f, 8.0f, 8.0f}, &white);
  shot = renderPass();
  EXPECT_TRUE(nearRgba(shot.at(12, 4), kWhite));
}

TEST_F(GuiRenderTest, NegativeSizesMirrorTheTexture) {
  struct Case {
    const char* name;
    Rect rect;
    // Colours at the four corners of the covered area: upper-left, upper-right, lower-left,
    // lower-right.
    Rgba upperLeft, upperRight, lowerLeft, lowerRight;
  };
  // Red upper-left, green upper-right, blue lower-left, white lower-right.
  const render::Texture quarters =
      picture(2, 2, {kRedColour, kGreenColour, kBlueColour, kWhiteColour});
  // A negative size runs back from the given corner: x = 16 with width -8 covers 8 to 16, the same
  // 64 pixels as the first case. Only the order of the colours may differ.
  const std::vector<Case> cases = {
      {"as drawn", {8.0f, 8.0f, 8.0f, 8.0f}, kRed, kGreen, kBlue, kWhite},
      {"negative width", {16.0f, 8.0f, -8.0f, 8.0f}, kGreen, kRed, kWhite, kBlue},
      {"negative height", {8.0f, 16.0f, 8.0f, -8.0f}, kBlue, kWhite, kRed, kGreen},
      {"both", {16.0f, 16.0f, -8.0f, -8.0f}, kWhite, kBlue, kGreen, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearScreen();
    gui_.beginFrame(world_);
    gui_.drawTexture(c.rect, &quarters);
    const Screenshot shot = renderPass();
    const Screenshot::Coverage covered = shot.drawn();
    EXPECT_EQ(covered.count, 64);
    EXPECT_EQ(covered.xMin, 8);
    EXPECT_EQ(covered.yMin, 8);
    // Each texel fills 4 x 4 pixels, 8 to 11 and 12 to 15, so 9 and 14 lie well inside their
    // quarters.
    EXPECT_TRUE(nearRgba(shot.at(9, 9), c.upperLeft));
    EXPECT_TRUE(nearRgba(shot.at(14, 9), c.upperRight));
    EXPECT_TRUE(nearRgba(shot.at(9, 14), c.lowerLeft));
    EXPECT_TRUE(nearRgba(shot.at(14, 14), c.lowerRight));
  }
}

TEST_F(GuiRenderTest, RotationAboutAPivotTurnsClockwiseOnTheScreen) {
  // A bar 16 wide and 2 high, centred on (32, 18); a quarter turn stands it upright there.
  const render::Texture red = solid(kRedColour);
  // The bar spans x 24 to 40 and y 17 to 19. Turned, it spans x 31 to 33 and y 10 to 26, hence the
  // inclusive limits 31, 32 and 10, 25.
  gui_.rotateAroundPivot(90.0f, {32.0f, 18.0f});
  gui_.drawTexture({24.0f, 17.0f, 16.0f, 2.0f}, &red);
  const Screenshot::Coverage c = renderPass().coverage(isRed);
  EXPECT_EQ(c.count, 32);
  EXPECT_EQ(c.xMin, 31);
  EXPECT_EQ(c.xMax, 32);
  EXPECT_EQ(c.yMin, 10);
  EXPECT_EQ(c.yMax, 25);

  // Clockwise: the picture's upper-left corner ends at the upper-right.
  clearScreen();
  // Starts from an unturned matrix again; added to the earlier turn, the next one would make a
  // half turn and put red at the lower right.
  gui_.beginFrame(world_);
  const render::Texture quarters =
      picture(2, 2, {kRedColour, kGreenColour, kBlueColour, kWhiteColour});
  gui_.rotateAroundPivot(90.0f, {32.0f, 18.0f});
  // This square is centred on the pivot, so the turn maps it onto itself and only its corners
  // change places.
  gui_.drawTexture({24.0f, 10.0f, 16.0f, 16.0f}, &quarters);
  const Screenshot shot = renderPass();
  EXPECT_TRUE(nearRgba(shot.at(38, 12), kRed));
  EXPECT_TRUE(nearRgba(shot.at(25, 12), kBlue));
  EXPECT_TRUE(nearRgba(shot.at(38, 24), kGreen));
}

// glm::mat3 takes its numbers column by column, so the 0.5 in fourth place is what y adds to x.
TEST_F(GuiRenderTest, ShearedMatrixDrawsAParallelogram) {
  // x' = x + y / 2: each row of an 8 x 8 square slides right by half its height.
  gui_.setMatrix(glm::mat3(1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));
  const render::Texture red = solid(kRedColour);
  gui_.drawTexture({4.0f, 4.0f, 8.0f, 8.0f}, &red);
  const Screenshot shot = renderPass();
  EXPECT_EQ(shot.coverage(isRed).count, 64);
  // Row 4 (centre y 4.5) spans x in [6.25, 14.25); row 11 (centre 11.5) spans [9.75, 17.75).
  EXPECT_FALSE(isRed(shot.at(5, 4)));
  // A pixel is drawn when its centre is inside: 6.5 lies past 6.25, but 14.5 lies past the end at
  // 14.25. Every row therefore keeps 8 pixels, and the area stays 64.
  EXPECT_TRUE(isRed(shot.at(6, 4)));
  EXPECT_TRUE(isRed(shot.at(13, 4)));
  EXPECT_FALSE(isRed(shot.at(14, 4)));
  EXPECT_FALSE(isRed(shot.at(9, 11)));
  EXPECT_TRUE(isRed(shot.at(10, 11)));
  EXPECT_TRUE(isRed(shot.at(17, 11)));
  EXPECT_FALSE(isRed(shot.at(18, 11)));
}

// The width is split evenly about the segment: a line at y = 10 with width 2 fills rows 9 and 10,
// and one at x = 32 fills columns 31 and 32. The ends are not lengthened, and the two bands do not
// touch, so their areas simply add up.
TEST_F(GuiRenderTest, LineIsABandOfItsWidthAlongTheSegment) {
  gui_.setColor(kRedColour);
  gui_.drawLine({4.0f, 10.0f}, {60.0f, 10.0f}, 2.0f);
  gui_.drawLine({32.0f, 14.0f}, {32.0f, 30.0f}, 2.0f);
  const Screenshot shot = renderPass();
  EXPECT_EQ(shot.coverage(isRed).count, 56 * 2 + 16 * 2);
  EXPECT_TRUE(isRed(shot.at(4, 9)));
  EXPECT_TRUE(isRed(shot.at(59, 10)));
  EXPECT_FALSE(isRed(shot.at(30, 11)));
  EXPECT_TRUE(isRed(shot.at(31, 14)));
  EXPECT_TRUE(isRed(shot.at(32, 29)));
  EXPECT_FALSE(isRed(shot.at(33, 20)));
}

// The last argument turns blending on. Blended, a quarter of 255 over black gives 64 and the
// screen stays opaque; unblended, the texel replaces the pixel, its alpha of 64 included.
TEST_F(GuiRenderTest, OpaqueDrawWritesTheTexelsAlphaIncluded) {
  const render::Texture seeThrough = solid(render::Color(1.0f, 0.0f, 0.0f, 0.25f));
  gui_.drawTexture({0.0f, 0.0f, 4.0f, 4.0f}, &seeThrough, ScaleMode::StretchToFill, true);
  gui_.drawTexture({8.0f, 0.0f, 4.0f, 4.0f}, &seeThrough, ScaleMode::StretchToFill, false);
  const Screenshot shot = renderPass();
  EXPECT_TRUE(nearRgba(shot.at(2, 2), {64, 0, 0, 255}, 2));
  EXPECT_TRUE(nearRgba(shot.at(10, 2), {255, 0, 0, 64}, 2));
}

}  // namespace
}  // namespace engine::gui::test
