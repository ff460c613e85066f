/*
 * Maps a moment to a colour by taking the first table segment that ends after it, so a segment's
 * end already shows the next one.
 */
#include "content/tools/film_timeline.h"

#include <cmath>
#include <span>

namespace content {

namespace {

std::uint8_t blend(std::uint8_t a, std::uint8_t b, double f) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
}

}  // namespace

Rgb8 colourAt(double seconds) {
  const std::span<const FilmSegment> segments(kCabinTimeline);
  if (seconds < segments.front().start) return segments.front().a;
  for (const FilmSegment& s : segments) {
    if (seconds >= s.end) continue;
    if (s.kind == SegmentKind::Steady) return s.a;
    // At 2.25 s f is 0.5, and red, from 20 to 230, becomes 125.
    const double f = (seconds - s.start) / (s.end - s.start);
    return {blend(s.a.r, s.b.r, f), blend(s.a.g, s.b.g, f), blend(s.a.b, s.b.b, f)};
  }
  return segments.back().b;
}

}  // namespace content
