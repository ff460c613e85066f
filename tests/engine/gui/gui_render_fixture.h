#pragma once
// The fixture of the overlay tests that draw: a device per test (skipped, with the reason, on a
// machine without EGL and Mesa), a small screen target, an overlay in a world of that screen
// size, and read-back in GUI coordinates (top-left origin, y down), so expectations are written
// in the same frame as the draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture.h"
#include "engine/world.h"
#include "tests/support/graphics_device_or_skip.h"

namespace engine::gui::test {

using Rgba = std::array<int, 4>;

inline ::testing::AssertionResult nearRgba(const Rgba& actual, const Rgba& expected,
                                           int tolerance = 1) {
  for (int c = 0; c < 4; ++c) {
    if (std::abs(actual[c] - expected[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
             << actual[3] << "), expected (" << expected[0] << ", " << expected[1] << ", "
             << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The pixels of a read-back screen, addressed in GUI coordinates.
class Screenshot {
 public:
  explicit Screenshot(render::CpuTexture pixels) : pixels_(std::move(pixels)) {}

  int width() const { return pixels_.width(); }
  int height() const { return pixels_.height(); }
  Rgba at(int x, int y) const {
    const std::size_t texel =
        (static_cast<std::size_t>(height() - 1 - y) * width() + x) * 4;
    const auto p = pixels_.pixels();
    return {p[texel], p[texel + 1], p[texel + 2], p[texel + 3]};
  }
  // How many pixels satisfy `lit`, and the smallest rectangle holding them all.
  struct Coverage {
    int count = 0;
    int xMin = 0;
    int yMin = 0;
    int xMax = -1;  // inclusive
    int yMax = -1;
  };
  Coverage coverage(const std::function<bool(const Rgba&)>& lit) const {
    Coverage c{0, width(), height(), -1, -1};
    for (int y = 0; y < height(); ++y) {
      for (int x = 0; x < width(); ++x) {
        if (!lit(at(x, y))) continue;
        ++c.count;
        c.xMin = std::min(c.xMin, x);
        c.yMin = std::min(c.yMin, y);
        c.xMax = std::max(c.xMax, x);
        c.yMax = std::max(c.yMax, y);
      }
    }
    return c;
  }
  // Pixels that are not the black the screen was cleared to.
  Coverage drawn() const {
    return coverage([](const Rgba& p) { return p[0] > 8 || p[1] > 8 || p[2] > 8; });
  }

 private:
  render::CpuTexture pixels_;
};

class GuiRenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 36;

  GuiRenderTest() : world_(std::make_unique<SteppedClock>(), profile()) {}

  void SetUp() override {
    LogCapture log;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
    screen_ = render::RenderTexture::create(*device_, kWidth, kHeight);
    ASSERT_TRUE(screen_.has_value());
    clearScreen();
    gui_.beginFrame(world_);
  }

  void TearDown() override {
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    screen_.reset();
    device_.reset();
  }

  static DeviceProfile profile() {
    DeviceProfile p;
    p.screenWidth = kWidth;
    p.screenHeight = kHeight;
    p.orientation = ScreenOrientation::LandscapeLeft;
    return p;
  }

  render::GraphicsDevice& device() { return *device_; }

  void clearScreen() {
    device_->setTarget(*screen_);
    device_->clear(render::Color(0.0f, 0.0f, 0.0f, 1.0f));
    device_->clearTarget();
  }

  // Renders the pass and reads the screen back.
  Screenshot renderPass() {
    gui_.render(*device_, *screen_);
    device_->setTarget(*screen_);
    auto pixels = device_->readPixels();
    device_->clearTarget();
    EXPECT_TRUE(pixels.has_value());
    return Screenshot(pixels ? std::move(*pixels) : *render::CpuTexture::create(1, 1));
  }

  // A texture from colours given top row first, as the picture is seen; point sampled, so
  // every texel shows as its own colour.
  render::Texture picture(int width, int height, std::initializer_list<render::Color> topDown) {
    auto pixels = render::CpuTexture::create(width, height);
    auto colour = topDown.begin();
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) pixels->setTexel(x, y, *colour++);
    }
    auto texture = render::Texture::create(*device_, *pixels,
                                           {render::FilterMode::Point, render::WrapMode::Clamp});
    EXPECT_TRUE(texture.has_value());
    return *texture;
  }

  render::Texture solid(const render::Color& colour) {
    return picture(2, 2, {colour, colour, colour, colour});
  }

  World world_;
  Gui gui_;
  std::optional<render::GraphicsDevice> device_;
  std::optional<render::RenderTexture> screen_;
};

inline const render::Color kRedColour{1.0f, 0.0f, 0.0f, 1.0f};
inline const render::Color kGreenColour{0.0f, 1.0f, 0.0f, 1.0f};
inline const render::Color kBlueColour{0.0f, 0.0f, 1.0f, 1.0f};
inline const render::Color kWhiteColour{1.0f, 1.0f, 1.0f, 1.0f};
inline const Rgba kRed{255, 0, 0, 255};
inline const Rgba kGreen{0, 255, 0, 255};
inline const Rgba kBlue{0, 0, 255, 255};
inline const Rgba kWhite{255, 255, 255, 255};
inline const Rgba kBlack{0, 0, 0, 255};

}  // namespace engine::gui::test
