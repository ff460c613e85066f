#include "bindings/video/yuv_conversion.h"

#include <cstddef>

namespace bindings {

void convertToYuv420(std::span<const std::uint8_t> rgba, int width, int height, FrameRows rows,
                     PlaneOut y, PlaneOut u, PlaneOut v) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Row `top` counted from the picture's top.
  const auto row = [&](std::size_t top) {
    return rgba.data() + (rows == FrameRows::BottomUp ? h - 1 - top : top) * w * 4;
  };
  const auto at = [](PlaneOut plane, std::size_t line) {
    return plane.data + line * static_cast<std::size_t>(plane.stride);
  };
  // BT.601's matrix scaled by 256 (luma) and by 1024 for the sums of four pixels (chroma); the
  // offsets round and keep the chroma sums positive, so the shifts are plain divisions.
  for (std::size_t line = 0; line < h; ++line) {
    const std::uint8_t* p = row(line);
    std::uint8_t* out = at(y, line);
    for (std::size_t x = 0; x < w; ++x, p += 4)
      out[x] = static_cast<std::uint8_t>(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
  }
  for (std::size_t line = 0; line < h / 2; ++line) {
    const std::uint8_t* a = row(2 * line);
    const std::uint8_t* b = row(2 * line + 1);
    std::uint8_t* outU = at(u, line);
    std::uint8_t* outV = at(v, line);
    for (std::size_t x = 0; x < w / 2; ++x, a += 8, b += 8) {
      const int r = a[0] + a[4] + b[0] + b[4];
      const int g = a[1] + a[5] + b[1] + b[5];
      const int bl = a[2] + a[6] + b[2] + b[6];
      outU[x] = static_cast<std::uint8_t>((-38 * r - 74 * g + 112 * bl + 131584) >> 10);
      outV[x] = static_cast<std::uint8_t>((112 * r - 94 * g - 18 * bl + 131584) >> 10);
    }
  }
}

}  // namespace bindings
