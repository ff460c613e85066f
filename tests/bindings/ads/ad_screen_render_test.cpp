// The ad on screen, drawn by the renderer's GUI pass on llvmpipe: the picture covers the whole
// screen, over what the scene's own GUI drew, with the countdown in the upper-right corner.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "bindings/ads/ads_service.h"
#include "engine/gui/gui.h"
#include "engine/log.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"
#include "tests/support/graphics_device_or_skip.h"

namespace bindings::ads {
namespace {

// Paints the whole screen green from the scene's GUI pass, before the ad exists.
class GreenScreen final : public engine::ComponentBase<GreenScreen> {
 protected:
  void onGui() override {
    engine::gui::Gui* gui = engine::gui::guiOf(world());
    engine::gui::GuiStyle style = gui->skin().box;
    style.background = {0.0f, 1.0f, 0.0f, 1.0f};
    gui->box({0.0f, 0.0f, static_cast<float>(gui->screenWidth()),
              static_cast<float>(gui->screenHeight())},
             {}, style);
  }
};

class Listener final : public engine::ComponentBase<Listener>,
                       public InitializationListener,
                       public LoadListener,
                       public ShowListener {
 public:
  void onInitializationComplete() override {}
  void onInitializationFailed(InitializationError, const std::string&) override {}
  void onAdLoaded(const std::string&) override {}
  void onAdFailedToLoad(const std::string&, LoadError, const std::string&) override {}
  void onShowFailure(const std::string&, ShowError, const std::string&) override {}
  void onShowStart(const std::string&) override {}
  void onShowClick(const std::string&) override {}
  void onShowComplete(const std::string&, ShowCompletionState) override {}
};

TEST(AdScreenRender, ThePictureCoversTheScreenWithTheCountdownOverIt) {
  engine::LogCapture log;
  auto device = testing_support::graphicsDeviceOrSkip();
  if (!device) return;
  engine::DeviceProfile profile;
  profile.screenWidth = 320;
  profile.screenHeight = 180;
  engine::World world(std::make_unique<engine::SteppedClock>(0.1), profile);
  engine::render::Renderer renderer(*device);
  engine::gui::Gui gui;
  world.setRenderer(&renderer);
  world.services().attach(renderer);
  world.services().attach(gui);
  {
    auto picture = engine::render::Texture2D::create(16, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x) picture->setPixel(x, y, {0.0f, 0.0f, 1.0f, 1.0f});
    // Found by the unit's name among the world's resources, as content registers pictures.
    world.resources().add(std::string(kAdPicturePrefix) + "U", picture);
    AdsScript script;
    script.defaultUnit.loadSeconds = 0.0;
    AdsService ads(world, script);
    world.createObject("Scene").addComponent<GreenScreen>();
    Listener& listener = world.createObject("Listener").addComponent<Listener>();
    ads.initialize("1234567", false, listener);
    world.runFrames(5);
    ads.load("U", listener);
    world.runFrame();
    ads.show("U", listener);
    world.runFrame();

    auto pixels = renderer.readScreen();
    ASSERT_TRUE(pixels.has_value());
    int blue = 0;
    int green = 0;
    int bright = 0;
    for (int y = 0; y < pixels->height(); ++y) {
      for (int x = 0; x < pixels->width(); ++x) {
        const auto c = pixels->texel(x, y);
        if (c.b > 0.9f && c.g < 0.1f && c.r < 0.1f) ++blue;
        if (c.g > 0.9f && c.r < 0.1f && c.b < 0.1f) ++green;
        // The countdown's white glyphs, in the upper-right corner (rows from the bottom).
        if (x > 260 && y > 130 && c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++bright;
      }
    }
    EXPECT_EQ(green, 0) << "the scene's own drawing is covered";
    EXPECT_GT(blue, 320 * 180 * 8 / 10);
    EXPECT_GT(bright, 0);
  }
  world.services().detach<engine::gui::Gui>();
  world.services().detach<engine::render::Renderer>();
  world.setRenderer(nullptr);
}

}  // namespace
}  // namespace bindings::ads
