/*
 * Works out the film's colour, marker and sound for a given time from the constant timeline,
 * keeping no state between calls. The sound asks the marker test first, so tone and picture marker
 * switch together.
 */
#include "content/tools/film_timeline.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace content {

namespace {

// The difference is taken as int, so falling channels work: halfway from 110 to 40 gives 75.
std::uint8_t blend(std::uint8_t a, std::uint8_t b, double f) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
}

}  // namespace

Rgb8 colourAt(double seconds) {
  const std::span<const FilmSegment> segments(kCabinTimeline);
  if (seconds < segments.front().start) return segments.front().a;
  for (const FilmSegment& s : segments) {
    // Ends are excluded, so 3.0 s skips the first gradient and lands on green.
    if (seconds >= s.end) continue;
    if (s.kind == SegmentKind::Steady) return s.a;
    const double f = (seconds - s.start) / (s.end - s.start);
    return {blend(s.a.r, s.b.r, f), blend(s.a.g, s.b.g, f), blend(s.a.b, s.b.b, f)};
  }
  return segments.back().b;
}

bool markerAt(double seconds) {
  if (seconds < 0.0) return false;
  // Frame times are k / fps, sums of rounded fractions: a marker starting on a frame is on in it.
  const double into = seconds - std::floor(seconds + 1e-9);
  // The margin keeps the end excluded: 4.1 - 4 comes out just under 0.1.
  return into < kMarkerSeconds - 1e-9;
}

float soundAt(double seconds) {
  if (!markerAt(seconds)) return 0.0f;
  constexpr double kFade = 0.001;
  const double into = std::max(0.0, seconds - std::floor(seconds + 1e-9));
  const double fade = std::min({1.0, into / kFade, (kMarkerSeconds - into) / kFade});
  return static_cast<float>(kMarkerLevel * fade * std::sin(2.0 * M_PI * kMarkerFrequency * into));
}

}  // namespace content
