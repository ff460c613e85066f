#pragma once
// What the cabin film shows over time. The film is a light source before it is a picture: the
// cabin's lamps take its colour twice a second and the cabin shakes when that colour jumps. So
// it is made of calm stretches of one colour, slow gradients from one colour to another, and
// abrupt cuts (a segment starting on a colour far from where the last one ended), two of them
// white flashes. Its opening seconds hold one of each kind, so a short film made from the same
// table (the generator's --seconds) still has a steady stretch, a gradient and a cut.
//
// The generator paints frame k, which shows from k / fps seconds on, with colourAt(k / fps)
// everywhere but the frame counter (content/tools/film_picture.h); the tests ask colourAt what a
// decoded frame ought to show.

#include <cstdint>

namespace content {

struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

enum class SegmentKind {
  Steady,    // `a` throughout
  Gradient,  // from `a` at `start` linearly towards `b` at `end`
};

struct FilmSegment {
  double start;  // seconds, included
  double end;    // seconds, excluded: the next segment starts here
  SegmentKind kind;
  Rgb8 a;
  Rgb8 b;  // a gradient's colour at `end`; written equal to `a` for a steady segment
};

namespace film_colour {
inline constexpr Rgb8 kNight{20, 36, 110};
inline constexpr Rgb8 kAmber{230, 150, 40};
inline constexpr Rgb8 kGreen{40, 190, 90};
inline constexpr Rgb8 kTeal{20, 150, 160};
inline constexpr Rgb8 kRed{200, 30, 40};
inline constexpr Rgb8 kWhite{240, 240, 240};
inline constexpr Rgb8 kViolet{120, 40, 170};
inline constexpr Rgb8 kBlack{0, 0, 0};
}  // namespace film_colour

inline constexpr double kCabinFilmSeconds = 60.0;

// The cabin film, segments in order, each starting where the previous one ends.
inline constexpr FilmSegment kCabinTimeline[] = {
    // {start, end, kind, a, b}
    {0.0, 1.5, SegmentKind::Steady, film_colour::kNight, film_colour::kNight},
    {1.5, 3.0, SegmentKind::Gradient, film_colour::kNight, film_colour::kAmber},
    {3.0, 4.0, SegmentKind::Steady, film_colour::kGreen, film_colour::kGreen},  // cut
    {4.0, 9.0, SegmentKind::Gradient, film_colour::kGreen, film_colour::kTeal},
    {9.0, 12.0, SegmentKind::Steady, film_colour::kRed, film_colour::kRed},       // cut
    {12.0, 12.5, SegmentKind::Steady, film_colour::kWhite, film_colour::kWhite},  // flash
    {12.5, 18.0, SegmentKind::Gradient, film_colour::kNight, film_colour::kViolet},
    {18.0, 24.0, SegmentKind::Steady, film_colour::kAmber, film_colour::kAmber},  // cut
    {24.0, 32.0, SegmentKind::Gradient, film_colour::kAmber, film_colour::kRed},
    {32.0, 36.0, SegmentKind::Steady, film_colour::kTeal, film_colour::kTeal},    // cut
    {36.0, 36.5, SegmentKind::Steady, film_colour::kWhite, film_colour::kWhite},  // flash
    {36.5, 44.0, SegmentKind::Gradient, film_colour::kViolet, film_colour::kGreen},
    {44.0, 50.0, SegmentKind::Steady, film_colour::kNight, film_colour::kNight},  // cut
    {50.0, 56.0, SegmentKind::Gradient, film_colour::kNight, film_colour::kAmber},
    {56.0, 60.0, SegmentKind::Gradient, film_colour::kAmber, film_colour::kBlack},  // fade out
};

// The film's colour `seconds` after its start. A gradient blends each channel linearly and
// rounds to the nearest level. Before 0 the first segment's colour; from the end of the table
// on, the colour the last segment ends on.
Rgb8 colourAt(double seconds);

// The film's sound track: a marker tone at the start of every whole second of its time code
// (0 s included), the same span in which its pictures show their marker (film_picture.h), so a
// recording of the film can be measured for sound against picture. Silence in between.
inline constexpr double kMarkerSeconds = 0.1;
inline constexpr double kMarkerFrequency = 1000.0;
inline constexpr double kMarkerLevel = 0.5;
inline constexpr int kFilmSampleRate = 48000;

// Whether the marker is on `seconds` after the film's start: [n, n + kMarkerSeconds) for every
// whole n >= 0.
bool markerAt(double seconds);
// The sound track `seconds` after the start, -1 .. 1: the marker's sine, faded in and out over
// a millisecond so that it does not click.
float soundAt(double seconds);

}  // namespace content
