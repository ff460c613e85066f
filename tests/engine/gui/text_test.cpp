/*
 * Checks text from measuring to drawn pixels. The font tests compare measured sizes and placed
 * glyphs with one another, so few expectations depend on exact font metrics. The file tests cover
 * fonts that cannot be loaded, and the render tests draw labels through the overlay, read the
 * screen back and examine where the ink lies. Glyph pages are cached between passes, which the
 * allocation and upload tests rely on by running a first pass before they compare later ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gui/font.h"
#include "engine/gui/gui.h"
#include "engine/log.h"
#include "tests/support/allocation_counter.h"
#include "tests/engine/gui/gui_render_fixture.h"

namespace engine::gui::test {
namespace {

constexpr int kSize = 16;

// Skipping in SetUp keeps the test bodies from running, so they can assume a usable font.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!font_.available()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
  }
  float width(std::string_view text) { return font_.measure(text, kSize).x; }
  // Derives the line count from the measured height. Adding 0.5 before the cast rounds to the
  // nearest whole number, so a height of 2.99 lines counts as 3. A wrap width of 0, the default,
  // means no wrapping.
  int lines(std::string_view text, float wrapWidth = 0.0f) {
    const float lineHeight = font_.metrics(kSize).lineHeight;
    return static_cast<int>(font_.measure(text, kSize, wrapWidth).y / lineHeight + 0.5f);
  }

  Font font_;
};

TEST_F(FontTest, MetricsFollowThePixelSize) {
  const FontMetrics small = font_.metrics(16);
  const FontMetrics large = font_.metrics(32);
  EXPECT_GT(small.ascent, 10.0f);
  EXPECT_GT(small.descent, 2.0f);
  EXPECT_NEAR(small.lineHeight, small.ascent + small.descent, 2.0f);
  EXPECT_NEAR(large.lineHeight, 2.0f * small.lineHeight, 0.01f);
  // Widths scale with size as well: the text at 32 pixels is twice as wide as at 16.
  EXPECT_NEAR(width("Hello"), 0.5f * font_.measure("Hello", 32).x, 0.01f);
  // Size 0 is raised to 1, so it gives the metrics of size 1.
  EXPECT_EQ(font_.metrics(0).lineHeight, font_.metrics(1).lineHeight) << "sizes are clamped";
}

TEST_F(FontTest, LinesBreakAtNewlinesAndWrapBetweenWords) {
  EXPECT_EQ(lines("one line"), 1);
  EXPECT_EQ(lines("two\nlines"), 2);
  // The empty line between two newlines still takes up its height.
  EXPECT_EQ(lines("a\n\nb"), 3);
  // A carriage return before the newline adds neither a line of its own nor, as the next check
  // shows, any width.
  EXPECT_EQ(lines("a\r\nb"), 2);
  EXPECT_FLOAT_EQ(font_.measure("a\r\nb", kSize).x, std::max(width("a"), width("b")));
  EXPECT_FLOAT_EQ(width("trailing   "), width("trailing")) << "trailing spaces take no width";

  const float word = width("bbb");
  const float twoWords = width("bbb bbb");
  struct Case {
    const char* text;
    float wrapWidth;
    int lines;
    float widest;
  };
  // In order: a width that fits exactly does not wrap; one pixel less does; three words fill the
  // first line with two; the spaces at a break add no width to either line; a word wider than the
  // line is split inside, here eight letters into four and four.
  const std::vector<Case> cases = {
      {"bbb bbb", twoWords, 1, twoWords},
      {"bbb bbb", twoWords - 1.0f, 2, word},
      {"bbb bbb bbb", twoWords + 1.0f, 2, twoWords},
      {"bbb   bbb", word + 1.0f, 2, word},
      {"bbbbbbbb", width("bbbb") + 0.5f, 2, width("bbbb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines(c.text, c.wrapWidth), c.lines);
    EXPECT_NEAR(font_.measure(c.text, kSize, c.wrapWidth).x, c.widest, 0.01f);
  }
}

TEST_F(FontTest, MalformedUtf8ShowsReplacementCharactersAndMovesOn) {
  EXPECT_GT(width("\xFF"), 0.0f);
  // The sequence is cut short after two bytes, and each of them becomes a replacement character of
  // its own.
  EXPECT_FLOAT_EQ(width("a\xE2\x82"), width("a") + 2.0f * width("\xEF\xBF\xBD"));
  // Well-formed two-byte sequences each count as a single character.
  EXPECT_FLOAT_EQ(width("\xC3\xA9t\xC3\xA9"), width("\xC3\xA9") * 2.0f + width("t"));
}

TEST_F(FontTest, LayoutKeepsWrappedGlyphsInsideTheRectangle) {
  std::vector<PlacedGlyph> glyphs;
  const Rect area{5.0f, 7.0f, 60.0f, 200.0f};
  font_.layout("the quick brown fox jumps over the lazy dog", area,
               {kSize, TextAnchor::UpperLeft, true, false}, glyphs);
  ASSERT_FALSE(glyphs.empty());
  float lowest = 0.0f;
  for (const PlacedGlyph& g : glyphs) {
    // One pixel of slack on both sides, since a glyph's rectangle may reach slightly past its
    // advance.
    EXPECT_GE(g.rect.x, area.x - 1.0f);
    EXPECT_LE(g.rect.x + g.rect.width, area.x + area.width + 1.0f);
    ASSERT_NE(g.page, nullptr);
    lowest = std::max(lowest, g.rect.y);
  }
  // Tops are measured downwards, so a glyph starting more than two line heights below the area's
  // top lies on the third line or lower.
  EXPECT_GT(lowest, area.y + 2.0f * font_.metrics(kSize).lineHeight) << "several lines";
}

TEST(FontFile, MissingFontLogsOnceAndDrawsNoText) {
  LogCapture log;
  DeviceProfile profile;
  World world(std::make_unique<SteppedClock>(), profile);
  Gui gui(std::make_shared<Font>("/nonexistent/NoSuchFont.ttf"));
  // Several passes, because the error must appear once for the font and not once per pass or per
  // call. Labels and buttons then queue nothing and text measures zero, so callers need no check
  // of their own.
  for (int pass = 0; pass < 3; ++pass) {
    gui.beginFrame(world);
    gui.label({0.0f, 0.0f, 100.0f, 20.0f}, "Hello");
    gui.button({0.0f, 30.0f, 100.0f, 20.0f}, "Setup", gui.skin().label);
    EXPECT_EQ(gui.pendingCommands(), 0u);
    EXPECT_EQ(gui.measure("Hello", gui.skin().label), glm::vec2(0.0f));
  }
  EXPECT_EQ(
      log.lines(LogLevel::Error),
      (std::vector<std::string>{"Font: cannot read the font file /nonexistent/NoSuchFont.ttf"}));
}

TEST(FontFile, FileThatIsNoFontLogsOnce) {
  LogCapture log;
  // Unlike the missing file, this is a path whose content is not a font; asking for availability
  // and then measuring must still log just one error.
  Font notAFont("/etc/hostname");
  EXPECT_FALSE(notAFont.available());
  EXPECT_EQ(notAFont.measure("x", kSize), glm::vec2(0.0f));
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
}

TEST_F(FontTest, SameLabelEveryPassAllocatesNothingOnceWarm) {
  World world;
  // The empty deleter lends the fixture's font to the overlay without giving up ownership. The
  // overlay is a local, so it is gone before the font is.
  Gui gui(std::shared_ptr<Font>(&font_, [](Font*) {}));
  const auto pass = [&] {
    // No world frame runs here, so the pass starts the input frame by hand.
    world.input().beginFrame();
    gui.beginFrame(world);
    gui.label({10.0f, 10.0f, 120.0f, 60.0f}, "Calibrating, please wait: the picture follows");
    gui.box({0.0f, 80.0f, 200.0f, 40.0f}, "Menu");
    gui.button({0.0f, 130.0f, 80.0f, 30.0f}, "Setup");
  };
  // The warm-up pass is kept out of the count, as it may allocate for glyphs and buffers; the
  // counter starts only after it.
  pass();
  const std::size_t warm = gui.pendingCommands();
  testing_support::AllocationCounter counter;
  pass();
  pass();
  EXPECT_EQ(counter.count(), 0u);
  // The same number of commands as in the warm pass shows that the later passes did their work and
  // did not come out free by skipping it.
  EXPECT_EQ(gui.pendingCommands(), warm);
}

// Looks at red alone, so it suits text with a red component on the black screen; faint edge pixels
// up to 40 do not count as ink.
bool isLit(const Rgba& p) { return p[0] > 40; }

TEST_F(GuiRenderTest, LabelDrawsInsideItsRectangleOnly) {
  // Far more text than fits: what overflows is cut at the edges.
  const Rect area{6.0f, 4.0f, 40.0f, 20.0f};
  gui_.label(area, "Wrapped words that overflow the rectangle below");
  const Screenshot::Coverage ink = renderPass().coverage(isLit);
  ASSERT_GT(ink.count, 40);
  // The bounds are the rectangle's own pixels: columns 6 to 6 + 40 - 1 = 45 and rows 4 to 4 + 20 -
  // 1 = 23.
  EXPECT_GE(ink.xMin, 6);
  EXPECT_GE(ink.yMin, 4);
  EXPECT_LE(ink.xMax, 45);
  EXPECT_LE(ink.yMax, 23);
}

TEST_F(GuiRenderTest, LabelTextTakesTheStyleColourTimesTheTint) {
  GuiStyle style = gui_.skin().label;
  style.textColor = kRedColour;
  style.fontSize = 24;
  // The tint multiplies per channel: red gives 1.0 x 0.5, about 128 of 255, while green and blue
  // stay 0 because the text colour has none.
  gui_.setColor(render::Color(0.5f, 1.0f, 1.0f, 1.0f));
  gui_.label({0.0f, 0.0f, 64.0f, 36.0f}, "III", style);
  const Screenshot shot = renderPass();
  // The stems of the capitals are solid: their middle texels are full coverage.
  const Screenshot::Coverage solidRed =
      shot.coverage([](const Rgba& p) { return nearRgba(p, {128, 0, 0, 255}, 2); });
  EXPECT_GT(solidRed.count, 20);
  EXPECT_EQ(shot.coverage([](const Rgba& p) { return p[1] > 8 || p[2] > 8; }).count, 0);
}

TEST_F(GuiRenderTest, AlignmentMovesTheLabelInItsRectangle) {
  const Rect area{2.0f, 2.0f, 60.0f, 32.0f};
  struct Case {
    TextAnchor anchor;
    // Where the ink sits: -1 hugging the near edge, 0 centred, +1 hugging the far edge.
    int horizontal;
    int vertical;
  };
  const std::vector<Case> cases = {
      {TextAnchor::UpperLeft, -1, -1},    {TextAnchor::MiddleCenter, 0, 0},
      {TextAnchor::LowerRight, 1, 1},     {TextAnchor::UpperRight, 1, -1},
      {TextAnchor::MiddleLeft, -1, 0},    {TextAnchor::LowerCenter, 0, 1},
  };
  // Compares the gaps on two opposite sides. A difference of up to 3 pixels counts as centred,
  // which allows for rounding and for uneven space around the letters.
  const auto side = [](float nearGap, float farGap) {
    if (std::abs(nearGap - farGap) <= 3.0f) return 0;
    return nearGap < farGap ? -1 : 1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    // SetUp cleared the screen and began a frame only once; without repeating both, ink from the
    // previous anchor would enter this round's bounds.
    clearScreen();
    gui_.beginFrame(world_);
    gui_.skin().label.alignment = c.anchor;
    gui_.skin().label.wordWrap = false;
    gui_.label(area, "Menu");
    const Screenshot::Coverage ink = renderPass().coverage(isLit);
    ASSERT_GT(ink.count, 0);
    const float left = static_cast<float>(ink.xMin) - area.x;
    // The last ink column is inclusive, hence the + 1: the area ends at 62, so ink up to column 61
    // leaves a gap of 0.
    const float right = area.x + area.width - static_cast<float>(ink.xMax + 1);
    const float top = static_cast<float>(ink.yMin) - area.y;
    const float bottom = area.y + area.height - static_cast<float>(ink.yMax + 1);
    EXPECT_EQ(side(left, right), c.horizontal) << left << " / " << right;
    EXPECT_EQ(side(top, bottom), c.vertical) << top << " / " << bottom;
  }
}

TEST_F(GuiRenderTest, AtlasPageIsUploadedOncePerChange) {
  const auto pass = [&](std::string_view text) {
    gui_.beginFrame(world_);
    gui_.label({0.0f, 0.0f, 64.0f, 36.0f}, text);
    renderPass();
  };
  pass("Menu");
  ASSERT_EQ(gui_.font().pageCount(kDefaultFontSize), 1u);
  GlyphPage* page = gui_.font().page(kDefaultFontSize, 0);
  const std::uint64_t changes = page->changes();
  // One upload covers all the glyphs the first pass added, not one upload per glyph.
  EXPECT_EQ(page->uploads(), 1u);
  pass("Menu");
  pass("Menu");
  EXPECT_EQ(page->changes(), changes);
  EXPECT_EQ(page->uploads(), 1u);
  // Only the exclamation mark is new to the page, so this adds one change and one upload; the
  // repeated passes before it added neither.
  pass("Menu!");
  EXPECT_EQ(page->changes(), changes + 1);
  EXPECT_EQ(page->uploads(), 2u);
}

}  // namespace
}  // namespace engine::gui::test
