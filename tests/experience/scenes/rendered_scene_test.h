#pragma once
// The fixture of the scene tests that look at pixels: a phone on an OpenGL ES 3 device (EGL with
// Mesa's llvmpipe; the test is skipped where there is none) with one scene open, and at the end
// a check that the device saw no GL error.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "content/scenes/content_options.h"
#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "tests/experience/scenes/experience_phone.h"
#include "tests/support/graphics_device_or_skip.h"

namespace experience_testing {

class RenderedSceneTest : public ::testing::Test {
 protected:
  RenderedSceneTest(int sceneIndex, int width, int height)
      : sceneIndex_(sceneIndex), width_(width), height_(height) {}

  // A fixture that does more after the scene opens returns at once when IsSkipped().
  void SetUp() override {
    engine::LogCapture quiet;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
    phone_ = std::make_unique<ExperiencePhone>(content::ContentOptions{},
                                               testPhone(width_, height_), &*device_);
    phone_->open(sceneIndex_);
  }
  void TearDown() override {
    phone_.reset();
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  std::optional<engine::render::GraphicsDevice> device_;
  std::unique_ptr<ExperiencePhone> phone_;

 private:
  int sceneIndex_;
  int width_;
  int height_;
};

}  // namespace experience_testing
