#include "content/tools/film_picture.h"

#include <algorithm>

namespace content {

namespace {

// Segments a .. g as bits 0 .. 6: top, upper right, lower right, bottom, lower left, upper
// left, middle.
constexpr std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// A digit is 6 strokes wide and 11 high; digits stand 2 strokes apart inside a 2-stroke padding.
constexpr int kDigitWidth = 6;
constexpr int kDigitHeight = 11;
constexpr int kDigitGap = 2;
constexpr int kPadding = 2;
// The marker's cell: as high as a digit, wider, a digit's gap after the last digit.
constexpr int kMarkerWidth = 8;

int strokeFor(int height) { return std::max(1, height / 120); }

struct Painter {
  int width;
  int height;
  std::span<std::uint8_t> rgba;

  void fill(int x, int y, int w, int h, Rgb8 c) {
    const int x0 = std::clamp(x, 0, width), x1 = std::clamp(x + w, 0, width);
    const int y0 = std::clamp(y, 0, height), y1 = std::clamp(y + h, 0, height);
    for (int row = y0; row < y1; ++row) {
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(row) * width + x0) * 4;
      for (int col = x0; col < x1; ++col, p += 4) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
      }
    }
  }

  void digit(int x, int y, int s, int value) {
    const std::uint8_t on = kSegments[value];
    const Rgb8 white{255, 255, 255};
    // Rectangles in strokes: x, y, width, height, for segments a .. g.
    const int rects[7][4] = {{1, 0, 4, 1}, {5, 1, 1, 4}, {5, 6, 1, 4}, {1, 10, 4, 1},
                             {0, 6, 1, 4}, {0, 1, 1, 4}, {1, 5, 4, 1}};
    for (int seg = 0; seg < 7; ++seg)
      if (on & (1u << seg))
        fill(x + rects[seg][0] * s, y + rects[seg][1] * s, rects[seg][2] * s, rects[seg][3] * s,
             white);
  }
};

}  // namespace

PixelRect counterBox(int width, int height) {
  const int s = strokeFor(height);
  const int margin = 2 * s;
  const int w = (2 * kPadding + kCounterDigits * kDigitWidth + kCounterDigits * kDigitGap +
                 kMarkerWidth) *
                s;
  const int h = (2 * kPadding + kDigitHeight) * s;
  // A picture too small for the whole counter keeps the part that fits.
  return {margin, margin, std::clamp(w, 0, std::max(0, width - margin)),
          std::clamp(h, 0, std::max(0, height - margin))};
}

PixelRect markerBox(int width, int height) {
  const int s = strokeFor(height);
  const PixelRect box = counterBox(width, height);
  const int x = box.x + (kPadding + kCounterDigits * (kDigitWidth + kDigitGap)) * s;
  const int y = box.y + kPadding * s;
  return {x, y, std::clamp(kMarkerWidth * s, 0, std::max(0, box.x + box.width - x)),
          std::clamp(kDigitHeight * s, 0, std::max(0, box.y + box.height - y))};
}

void paintPicture(std::int64_t frame, Rgb8 colour, bool marker, int width, int height,
                  std::span<std::uint8_t> rgba) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return;
  Painter painter{width, height, rgba};
  painter.fill(0, 0, width, height, colour);
  const PixelRect box = counterBox(width, height);
  painter.fill(box.x, box.y, box.width, box.height, Rgb8{0, 0, 0});
  const int s = strokeFor(height);
  std::int64_t number = frame < 0 ? 0 : frame;
  for (int i = kCounterDigits - 1; i >= 0; --i, number /= 10) {
    const int x = box.x + (kPadding + i * (kDigitWidth + kDigitGap)) * s;
    painter.digit(x, box.y + kPadding * s, s, static_cast<int>(number % 10));
  }
  if (marker) {
    const PixelRect cell = markerBox(width, height);
    painter.fill(cell.x, cell.y, cell.width, cell.height, Rgb8{255, 255, 255});
  }
}

}  // namespace content
