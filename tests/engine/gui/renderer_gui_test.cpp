// The renderer drives the GUI overlay, attached as a world service, in the frame's Gui phase.

#include <gtest/gtest.h>

#include "engine/gui/gui.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/render/scene_fixture.h"

namespace engine::render {
namespace {

// Draws a picture into the top-left corner of the screen in every GUI pass.
class CornerPicture : public ComponentBase<CornerPicture> {
 public:
  explicit CornerPicture(std::shared_ptr<Texture2D> shown) : picture(std::move(shown)) {}
  std::shared_ptr<Texture2D> picture;

 protected:
  void onGui() override {
    gui::Gui* overlay = gui::guiOf(world());
    Renderer* renderer = world().services().get<Renderer>();
    overlay->drawTexture(gui::Rect{0, 0, 16, 8}, renderer->textureOf(*picture));
  }
};

TEST_F(SceneTest, TheGuiOverlayDrawsOverTheCamerasInTheGuiPhase) {
  gui::Gui overlay;
  world().services().attach(overlay);
  const Color sky(0.2f, 0.4f, 0.6f, 1.0f);
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, sky);
  auto picture = Texture2D::create(1, 1);
  picture->setPixel(0, 0, Color(1, 0, 0, 1));
  world().createObject("Overlay").addComponent<CornerPicture>(picture);

  const CpuTexture pixels = frame();
  // GUI rows run down from the top: the picture is in the screen's top rows.
  EXPECT_EQ(rgbaAt(pixels, 0, kScreenHeight - 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 15, kScreenHeight - 8), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 0, 0), bytesOf(sky));
  EXPECT_EQ(rgbaAt(pixels, 16, kScreenHeight - 1), bytesOf(sky));
  world().services().detach<gui::Gui>();
  // Detached under its interface as well: the renderer stops driving it.
  EXPECT_EQ(world().services().get<ScreenOverlay>(), nullptr);
}

}  // namespace
}  // namespace engine::render
