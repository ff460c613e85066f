#pragma once
// RGBA pictures into the YUV 4:2:0 planes a live film is encoded from: full-range RGB in,
// studio-range BT.601 out (as video_encoder.h says of its streams), in integers. Each chroma
// sample is of the mean of its 2x2 pixels. Within one step of BT.601's exact values, in a third
// to a half of the time of swscale's accurate conversion (0.3 to 0.6 ms for a 960x540 picture
// here, against 1.1 to 1.7): for the recorder, whose encoder runs beside the frame it records.

#include <cstdint>
#include <span>

namespace bindings {

// The order of the rows handed over: a read-back of the GPU gives the bottom row first.
enum class FrameRows { BottomUp, TopDown };

// One plane to write: its first row (the picture's top) and the bytes from a row to the next.
struct PlaneOut {
  std::uint8_t* data = nullptr;
  int stride = 0;
};

// Converts `rgba` (width x height x 4 bytes, alpha ignored, rows in `rows` order) into `y`
// (width x height samples) and `u`, `v` (width / 2 x height / 2 each). Even sizes only.
void convertToYuv420(std::span<const std::uint8_t> rgba, int width, int height, FrameRows rows,
                     PlaneOut y, PlaneOut u, PlaneOut v);

}  // namespace bindings
