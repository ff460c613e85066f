#pragma once
// One picture of the generated film: the timeline's colour everywhere but the frame counter, a
// black box in the top-left corner with the frame number in white seven-segment digits, so a
// recording shows which frame of the film a screen had on, and at the box's right end the marker,
// a cell that is white while the sound track's marker tone sounds (film_timeline.h) and black
// otherwise.

#include <cstdint>
#include <span>

#include "content/tools/film_timeline.h"

namespace content {

struct PixelRect {
  int x = 0;  // pixels from the left edge
  int y = 0;  // pixels from the top edge
  int width = 0;
  int height = 0;
};

// Digits the counter shows: frame numbers count on modulo 100000.
inline constexpr int kCounterDigits = 5;

// Where the counter's box lies in a picture of this size, cut to the picture; it scales with the
// height (a digit stroke of height / 120 pixels, at least 1), so it keeps its share of a picture.
PixelRect counterBox(int width, int height);

// The marker's cell, inside the counter's box.
PixelRect markerBox(int width, int height);

// Paints frame number `frame` in `colour`, with the marker on or off, into `rgba`: width *
// height * 4 bytes, red, green, blue, alpha (255), rows from the top down. A buffer of another
// size is left as it is.
void paintPicture(std::int64_t frame, Rgb8 colour, bool marker, int width, int height,
                  std::span<std::uint8_t> rgba);

}  // namespace content
