#pragma once
// The GL device a render test needs, or the test skipped on a machine that has none.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/log.h"
#include "engine/render/graphics_device.h"

namespace testing_support {

// Creates the device with the attempt's log kept quiet. Where there is none, it marks the
// running test skipped, naming the first error the attempt logged, and returns nothing: the
// caller returns at once (a fixture's test bodies do not run after a skipped SetUp).
inline std::optional<engine::render::GraphicsDevice> graphicsDeviceOrSkip() {
  engine::LogCapture log;
  std::optional<engine::render::GraphicsDevice> device = engine::render::GraphicsDevice::create();
  if (!device) {
    const std::vector<std::string> errors = log.lines(engine::LogLevel::Error);
    // GTEST_SKIP returns from the function it stands in, so it stands in a lambda of its own.
    [&] {
      GTEST_SKIP() << "No OpenGL ES 3 device on this machine (EGL with Mesa's llvmpipe is "
                      "needed); skipped. "
                   << (errors.empty() ? std::string() : errors.front());
    }();
  }
  return device;
}

}  // namespace testing_support
