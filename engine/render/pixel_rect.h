#pragma once
// A rectangle of whole pixels. Everywhere in the render layer pixel coordinates have their origin
// at the lower-left corner of the target, x to the right and y up, the way the GPU counts them:
// (0, 0) is the lower-left pixel, and a CPU texture's row 0 is the bottom row (cpu_texture.h).

namespace engine::render {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  // True when the rectangle is not empty and lies wholly inside a width x height area.
  bool fitsIn(int areaWidth, int areaHeight) const {
    return !empty() && x >= 0 && y >= 0 && x <= areaWidth - width && y <= areaHeight - height;
  }
  bool operator==(const PixelRect&) const = default;
};

}  // namespace engine::render
