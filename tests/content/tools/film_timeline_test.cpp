// The cabin film's timeline: what colour it asks for at a given time. The playback tests compare
// decoded pictures with colourAt(), so colourAt() itself is pinned here against the table.

#include "content/tools/film_timeline.h"

#include <gtest/gtest.h>

#include <span>

namespace content {
namespace {

TEST(FilmTimeline, SegmentsFollowEachOtherWithoutGapsOverTheWholeFilm) {
  const std::span<const FilmSegment> segments(kCabinTimeline);
  EXPECT_EQ(segments.front().start, 0.0);
  EXPECT_EQ(segments.back().end, kCabinFilmSeconds);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(segments[i].start, segments[i].end);
    if (i > 0) {
      EXPECT_EQ(segments[i].start, segments[i - 1].end);
    }
    if (segments[i].kind == SegmentKind::Steady) {
      EXPECT_EQ(segments[i].a, segments[i].b);
    }
  }
}

struct ColourCase {
  double seconds;
  Rgb8 expected;
  const char* what;
};

TEST(FilmTimeline, ColourAtFollowsTheTable) {
  using namespace film_colour;
  const ColourCase cases[] = {
      {-1.0, kNight, "before the start"},
      {0.0, kNight, "the first frame"},
      {1.49, kNight, "the end of a steady stretch"},
      {1.5, kNight, "a gradient's start"},
      {2.25, {125, 93, 75}, "a gradient's middle, rounded"},
      {2.999, {230, 150, 40}, "just before the cut, almost at the gradient's end"},
      {3.0, kGreen, "the cut"},
      {12.0, kWhite, "a flash"},
      {58.0, {115, 75, 20}, "the fade out's middle"},
      {60.0, kBlack, "the end"},
      {100.0, kBlack, "long after the end"},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Rgb8 got = colourAt(c.seconds);
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
  }
}

}  // namespace
}  // namespace content
