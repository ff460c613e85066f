#pragma once
// The fixture of the component tests that render: a graphics device (the test is skipped on a
// machine without one), a world with a small screen on a stepped clock, the renderer and the GUI
// overlay attached as the app attaches them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "tests/support/graphics_device_or_skip.h"

namespace experience_testing {

class RenderWorldTest : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 64;
  static constexpr int kScreenHeight = 32;

  void SetUp() override {
    engine::LogCapture quiet;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
    engine::DeviceProfile profile;
    profile.screenWidth = kScreenWidth;
    profile.screenHeight = kScreenHeight;
    profile.orientation = engine::ScreenOrientation::LandscapeLeft;
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(1.0 / 60.0),
                                             profile);
    renderer_ = std::make_unique<engine::render::Renderer>(*device_);
    gui_ = std::make_unique<engine::gui::Gui>();
    world_->setRenderer(renderer_.get());
    world_->services().attach(*renderer_);
    world_->services().attach(*gui_);
  }

  void TearDown() override {
    world_.reset();
    gui_.reset();
    renderer_.reset();
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  engine::World& world() { return *world_; }
  engine::render::Renderer& renderer() { return *renderer_; }

  engine::render::CpuTexture screen() {
    auto pixels = renderer_->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *engine::render::CpuTexture::create(1, 1);
  }

  std::optional<engine::render::GraphicsDevice> device_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<engine::render::Renderer> renderer_;
  std::unique_ptr<engine::gui::Gui> gui_;
};

// Within `tolerance` of 255 per channel (red, green, blue).
inline ::testing::AssertionResult nearColour(const engine::Color& actual,
                                             const engine::Color& expected,
                                             float tolerance = 2.0f / 255.0f) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(actual[c] - expected[c]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") is not ("
             << expected.r << ", " << expected.g << ", " << expected.b << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace experience_testing
