#pragma once
// The fixture of every test that needs the GPU: a device per test, skipped with a message on a
// machine without EGL and Mesa, and a check that the test left no GL error behind.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "engine/log.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "tests/support/graphics_device_or_skip.h"

namespace engine::render {

using Rgba = std::array<int, 4>;

inline Rgba rgbaAt(const CpuTexture& texture, int x, int y) {
  const std::uint8_t* p = &texture.pixels()[(static_cast<std::size_t>(y) * texture.width() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// GPUs may round a colour conversion either way; one step of 255 is what they are allowed.
inline ::testing::AssertionResult nearRgba(const Rgba& actual, const Rgba& expected, int tolerance = 1) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(actual[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
             << "), expected (" << expected[0] << ", " << expected[1] << ", " << expected[2]
             << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture log;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
  }

  void TearDown() override {
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  GraphicsDevice& device() { return *device_; }

  // A target of the given size, made active.
  RenderTexture activeTarget(int width, int height, DepthBuffer depth = DepthBuffer::None) {
    auto target = RenderTexture::create(*device_, width, height, depth);
    EXPECT_TRUE(target.has_value());
    device_->setTarget(*target);
    return *target;
  }

  CpuTexture readBack() {
    auto pixels = device_->readPixels();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *CpuTexture::create(1, 1);
  }

  CpuTexture solid(int width, int height, const Color& color) {
    auto pixels = CpuTexture::create(width, height);
    pixels->fill(color);
    return *pixels;
  }

  std::optional<GraphicsDevice> device_;
};

}  // namespace engine::render
