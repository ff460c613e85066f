#pragma once
// A texture kept in memory: RGBA8 pixels the CPU reads and writes, with no GPU object behind it.
// Read-backs of a render target land here (GraphicsDevice::readPixels), GPU textures are filled
// from it (Texture::create, Texture::upload) and PNG files are written from it (png.h).
//
// Row order: row 0 is the bottom row of the image, as on the GPU, so texel (0, 0) is the
// lower-left corner and texel (0, height - 1) the upper-left one. pixels() is laid out row after
// row from the bottom, 4 bytes per texel (r, g, b, a), with no padding between rows.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/color.h"

namespace engine::render {

class CpuTexture {
 public:
  // Largest width and height accepted; far beyond any screen, small enough that the byte count
  // never overflows.
  static constexpr int kMaxSize = 16384;

  // A texture of transparent black texels. A size outside 1 .. kMaxSize logs an error and gives
  // none.
  static std::optional<CpuTexture> create(int width, int height);
  // A texture of the given bytes in the row order above; none, with an error logged, when the
  // size is out of range or `rgba` does not hold exactly width * height * 4 bytes.
  static std::optional<CpuTexture> fromPixels(int width, int height,
                                              std::span<const std::uint8_t> rgba);

  int width() const { return width_; }
  int height() const { return height_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  std::span<std::uint8_t> pixels() { return pixels_; }

  // The texel at column x, row y (y from the bottom) as floats 0 .. 1 (byte / 255).
  // Coordinates outside the texture are clamped to its edge, so a read never fails.
  Color texel(int x, int y) const;
  // Stores a colour, each component clamped to 0 .. 1 and rounded to the nearest byte. A
  // position outside the texture logs an error and changes nothing.
  void setTexel(int x, int y, const Color& color);
  // Sets every texel to one colour, converted as in setTexel.
  void fill(const Color& color);

  bool operator==(const CpuTexture&) const = default;

 private:
  CpuTexture(int width, int height, std::vector<std::uint8_t> pixels);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

// The byte a colour component in 0 .. 1 is stored as (clamped, rounded to nearest).
std::uint8_t colorByte(float component);

}  // namespace engine::render
