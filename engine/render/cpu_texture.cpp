/*
 * Makes, reads and writes RGBA8 pixel buffers in memory. Both factories check their input before
 * they reach the private constructor, so a texture they make has at least one texel and exactly
 * width * height * 4 bytes, which the index math in texel() and setTexel() relies on. Colours are
 * floats outside and bytes inside, converted by colorByte() on the way in.
 */
#include "engine/render/cpu_texture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"

namespace engine::render {
namespace {

bool validSize(int width, int height, const char* what) {
  if (width >= 1 && height >= 1 && width <= CpuTexture::kMaxSize && height <= CpuTexture::kMaxSize) {
    return true;
  }
  log::error(std::string(what) + ": size " + std::to_string(width) + "x" + std::to_string(height) +
             " is outside 1.." + std::to_string(CpuTexture::kMaxSize));
  return false;
}

// Widened before multiplying; the largest size, 16384 x 16384, needs 1073741824 bytes.
std::size_t byteCount(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

}  // namespace

std::uint8_t colorByte(float component) {
  // NaN goes to 0 rather than to whatever the cast would make of it.
  if (!(component > 0.0f)) return 0;
  // Catches infinity as well, before it could reach lround.
  if (component >= 1.0f) return 255;
  // 0.5 becomes 127.5 and is stored as 128, so it reads back as about 0.502.
  return static_cast<std::uint8_t>(std::lround(component * 255.0f));
}

CpuTexture::CpuTexture(int width, int height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

std::optional<CpuTexture> CpuTexture::create(int width, int height) {
  if (!validSize(width, height, "CpuTexture")) return std::nullopt;
  return CpuTexture(width, height, std::vector<std::uint8_t>(byteCount(width, height), 0));
}

std::optional<CpuTexture> CpuTexture::fromPixels(int width, int height,
                                                 std::span<const std::uint8_t> rgba) {
  if (!validSize(width, height, "CpuTexture")) return std::nullopt;
  if (rgba.size() != byteCount(width, height)) {
    log::error("CpuTexture: " + std::to_string(rgba.size()) + " bytes given for " +
               std::to_string(width) + "x" + std::to_string(height) + " RGBA8 texels (" +
               std::to_string(byteCount(width, height)) + " expected)");
    return std::nullopt;
  }
  return CpuTexture(width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end()));
}

Color CpuTexture::texel(int x, int y) const {
  // The upper bound is valid only because width and height are at least 1. In a texture 4 wide, x
  // = 9 reads column 3.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  // In a texture 4 wide, texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

void CpuTexture::setTexel(int x, int y, const Color& color) {
  // Not clamped as in texel(): a stray write would overwrite an edge texel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    log::error("CpuTexture::setTexel: (" + std::to_string(x) + ", " + std::to_string(y) +
               ") is outside the " + std::to_string(width_) + "x" + std::to_string(height_) +
               " texture");
    return;
  }
  std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  for (int c = 0; c < 4; ++c) p[c] = colorByte(color[c]);
}

void CpuTexture::fill(const Color& color) {
  const std::uint8_t bytes[4] = {colorByte(color.r), colorByte(color.g), colorByte(color.b),
                                 colorByte(color.a)};
  // The size is a multiple of 4, so the last copy ends exactly at the buffer's end.
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::copy(bytes, bytes + 4, &pixels_[i]);
}

}  // namespace engine::render
