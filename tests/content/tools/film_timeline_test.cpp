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

namespace content {
namespace {

TEST(FilmSoundTrack, TheMarkerSoundsForATenthOfASecondFromEveryWholeSecond) {
  struct Case {
    double seconds;
    bool on;
  };
  for (const Case& c : {Case{-0.01, false}, Case{0.0, true}, Case{0.099, true}, Case{0.1, false},
                        Case{0.5, false}, Case{1.0, true}, Case{1.0 / 30.0 * 30.0, true},
                        Case{59.05, true}, Case{59.5, false}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(markerAt(c.seconds), c.on);
    if (!c.on) {
      EXPECT_EQ(soundAt(c.seconds), 0.0f);
    }
  }
  // The tone is a 1 kHz sine at the marker's level, faded in over its first millisecond.
  EXPECT_NEAR(soundAt(2.00025), kMarkerLevel * 0.25, 1e-6);
  EXPECT_NEAR(soundAt(3.05025), kMarkerLevel, 1e-6);
}

}  // namespace
}  // namespace content
