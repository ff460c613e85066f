// Canvases drawn by the renderer on llvmpipe, checked by pixel counts: the radial fill, text
// inside its rectangle, world canvases per camera and culling mask, and group alpha.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::ui {
namespace {

using render::CpuTexture;

class CanvasRenderTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    LogCapture log;
    device_ = render::GraphicsDevice::create();
    if (!device_) {
      GTEST_SKIP() << "No OpenGL ES 3 device on this machine (EGL with Mesa's llvmpipe is "
                      "needed); UI render test skipped.";
    }
    DeviceProfile profile;
    profile.screenWidth = kSize;
    profile.screenHeight = kSize;
    world_ = std::make_unique<World>(std::make_unique<SteppedClock>(), profile);
    renderer_ = std::make_unique<render::Renderer>(*device_);
    world_->setRenderer(renderer_.get());
    world_->services().attach(*renderer_);
    canvases_ = std::make_unique<CanvasRenderer>(*world_, *renderer_);
  }

  void TearDown() override {
    canvases_.reset();
    world_.reset();
    renderer_.reset();
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  World& world() { return *world_; }

  Canvas& overlay() {
    Object& o = world_->createObject("Overlay");
    return o.addComponent<Canvas>();
  }

  // An element filling its parent, with a component of type T.
  template <class T>
  T& filling(Object& parent, const std::string& name) {
    Object& o = parent.addChild(name);
    o.addComponent<RectTransform>().stretchToParent();
    return o.addComponent<T>();
  }

  CpuTexture frame() {
    world_->runFrame();
    auto pixels = renderer_->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *CpuTexture::create(1, 1);
  }

  static bool lit(const CpuTexture& p, int x, int y) { return p.texel(x, y).r > 0.5f; }

  std::optional<render::GraphicsDevice> device_;
  std::unique_ptr<World> world_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<CanvasRenderer> canvases_;
};

TEST_F(CanvasRenderTest, AQuarterRadialFillFromTheTopClockwiseCoversTheUpperRightQuarter) {
  Canvas& canvas = overlay();
  Image& ring = filling<Image>(canvas.object(), "Ring");
  ring.type = ImageType::Filled;
  ring.fillMethod = FillMethod::Radial360;
  ring.fillOrigin = 2;
  ring.fillClockwise = true;
  ring.setFillAmount(0.25f);
  const CpuTexture pixels = frame();

  int quarters[2][2] = {{0, 0}, {0, 0}};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (lit(pixels, x, y)) ++quarters[x >= kSize / 2][y >= kSize / 2];
  const int quarter = kSize * kSize / 4;
  EXPECT_GE(quarters[1][1], quarter * 99 / 100) << "upper right";
  EXPECT_LE(quarters[0][1], quarter / 100) << "upper left";
  EXPECT_LE(quarters[0][0], quarter / 100) << "lower left";
  EXPECT_LE(quarters[1][0], quarter / 100) << "lower right";
}

TEST_F(CanvasRenderTest, CounterClockwiseFromTheBottomTheSweepGoesRightFirst) {
  Canvas& canvas = overlay();
  Image& ring = filling<Image>(canvas.object(), "Ring");
  ring.type = ImageType::Filled;
  ring.fillOrigin = 0;
  ring.fillClockwise = false;
  ring.setFillAmount(0.25f);
  const CpuTexture pixels = frame();
  EXPECT_TRUE(lit(pixels, 48, 16)) << "lower right";
  EXPECT_FALSE(lit(pixels, 16, 16)) << "lower left";
  EXPECT_FALSE(lit(pixels, 48, 48)) << "upper right";
}

TEST_F(CanvasRenderTest, TextDrawsInsideItsRectangleAndNotOutside) {
  if (!defaultFont()->available()) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is missing";
  Canvas& canvas = overlay();
  Object& label = canvas.object().addChild("Label");
  // 32 x 16 pixels, from (16, 24) to (48, 40).
  label.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {32.0f, 16.0f});
  Text& text = label.addComponent<Text>();
  text.fontSize = 14;
  text.wordWrap = false;
  text.alignment = gui::TextAnchor::MiddleLeft;
  text.setText("WWWWWWWWWWWWWWWW");
  const CpuTexture pixels = frame();

  int inside = 0;
  int outside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (!lit(pixels, x, y)) continue;
      const bool in = x >= 16 && x < 48 && y >= 24 && y < 40;
      ++(in ? inside : outside);
    }
  }
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

TEST_F(CanvasRenderTest, AWorldCanvasIsDrawnByTheCamerasThatSeeItsLayerWithGroupAlpha) {
  auto eye = [&](const char* name, float x, LayerMask mask) -> render::Camera& {
    render::Camera& c = world_->createObject(name).addComponent<render::Camera>();
    c.viewport = render::ViewportRect{x, 0.0f, 0.5f, 1.0f};
    c.clearMode = render::ClearMode::SolidColor;
    c.backgroundColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    c.cullingMask = mask;
    return c;
  };
  eye("Seeing", 0.0f, kEverything);
  eye("Blind", 0.5f, ~layerBit(kTransparentFxLayer));
  Object& menu = world_->createObject("Menu");
  menu.setLayer(kTransparentFxLayer);
  menu.transform().setPosition({0.0f, 0.0f, 5.0f});
  Canvas& canvas = menu.addComponent<Canvas>();
  canvas.setRenderMode(RenderMode::WorldSpace);
  canvas.rectTransform()->setSizeDelta({20.0f, 20.0f});
  Image& panel = filling<Image>(menu, "Panel");
  panel.color = Color(1.0f, 0.0f, 0.0f, 1.0f);

  CpuTexture pixels = frame();
  EXPECT_NEAR(pixels.texel(16, 32).r, 1.0f, 0.01f);
  EXPECT_NEAR(pixels.texel(48, 32).r, 0.0f, 0.01f);

  menu.addComponent<CanvasGroup>().alpha = 0.5f;
  pixels = frame();
  EXPECT_NEAR(pixels.texel(16, 32).r, 0.5f, 0.01f);
  canvas.setEnabled(false);
  pixels = frame();
  EXPECT_NEAR(pixels.texel(16, 32).r, 0.0f, 0.01f);
}

TEST_F(CanvasRenderTest, SpritesAndRawImagesShowTheirTexturesAndLaterElementsCoverEarlierOnes) {
  auto picture = render::Texture2D::create(2, 1);
  picture->setPixel(0, 0, Color(1.0f, 0.0f, 0.0f, 1.0f));
  picture->setPixel(1, 0, Color(0.0f, 1.0f, 0.0f, 1.0f));
  picture->setFilter(render::FilterMode::Point);
  Canvas& canvas = overlay();
  Image& image = filling<Image>(canvas.object(), "Image");
  image.sprite = Sprite{picture};
  // Over the upper half, the right texel stretched: a raw image showing part of the texture.
  Object& cover = canvas.object().addChild("Cover");
  cover.addComponent<RectTransform>().setRectangle({0.0f, 16.0f}, {64.0f, 32.0f});
  RawImage& raw = cover.addComponent<RawImage>();
  raw.texture = picture;
  raw.uvRect = Vec4(0.5f, 0.0f, 0.5f, 1.0f);
  raw.color = Color(1.0f, 1.0f, 1.0f, 1.0f);

  const CpuTexture pixels = frame();
  EXPECT_NEAR(pixels.texel(8, 8).r, 1.0f, 0.01f) << "the sprite's left texel";
  EXPECT_NEAR(pixels.texel(56, 8).g, 1.0f, 0.01f) << "the sprite's right texel";
  EXPECT_NEAR(pixels.texel(8, 56).g, 1.0f, 0.01f) << "the raw image over it";
  EXPECT_NEAR(pixels.texel(8, 56).r, 0.0f, 0.01f);
}

// A canvas is one draw whatever it holds, up to eight textures; ten stripes of ten textures (one
// colour each), the last laid over all the others, take two draws and keep their order.
TEST_F(CanvasRenderTest, ACanvasIsOneDrawAndPastEightTexturesItsOrderHolds) {
  Canvas& canvas = overlay();
  std::vector<std::shared_ptr<render::Texture2D>> pictures;
  for (int i = 0; i < 10; ++i) {
    auto picture = render::Texture2D::create(1, 1);
    picture->setPixel(0, 0, Color(static_cast<float>(i) / 10.0f, 0.0f, 1.0f, 1.0f));
    pictures.push_back(picture);
    Object& stripe = canvas.object().addChild("Stripe" + std::to_string(i));
    // Stripes 6 px wide side by side; the last covers the whole lower half.
    if (i < 9) {
      stripe.addComponent<RectTransform>().setRectangle({-32.0f + 6.0f * i + 3.0f, 0.0f},
                                                       {6.0f, 64.0f});
    } else {
      stripe.addComponent<RectTransform>().setRectangle({0.0f, -16.0f}, {64.0f, 32.0f});
    }
    stripe.addComponent<RawImage>().texture = picture;
  }
  CanvasPainter& painter = canvases_->painter();
  const std::uint64_t before = painter.drawCalls();
  CpuTexture pixels = frame();
  EXPECT_EQ(painter.drawCalls() - before, 2u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(pixels.texel(6 * i + 3, 48).r, static_cast<float>(i) / 10.0f, 0.01f) << i;
    EXPECT_NEAR(pixels.texel(6 * i + 3, 16).r, 0.9f, 0.01f) << "the last stripe over " << i;
  }

  // Plain quads and text beside one picture: one draw.
  for (int i = 1; i < 10; ++i) canvas.object().transform().child(static_cast<std::size_t>(i)).object().setActive(false);
  filling<Image>(canvas.object(), "Plain").color = Color(0.0f, 1.0f, 0.0f, 0.5f);
  Object& label = canvas.object().addChild("Label");
  label.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {32.0f, 16.0f});
  label.addComponent<Text>().setText("Wi");
  const std::uint64_t again = painter.drawCalls();
  pixels = frame();
  EXPECT_EQ(painter.drawCalls() - again, 1u);
  EXPECT_NEAR(pixels.texel(3, 48).g, 0.5f, 0.02f) << "the plain quad over the first stripe";

  // A second canvas of the same pass joins the same draw, over the first.
  Canvas& second = overlay();
  Object& corner = second.object().addChild("Corner");
  corner.addComponent<RectTransform>().setRectangle({-24.0f, 24.0f}, {16.0f, 16.0f});
  corner.addComponent<Image>().color = Color(0.0f, 0.0f, 1.0f, 1.0f);
  const std::uint64_t both = painter.drawCalls();
  pixels = frame();
  EXPECT_EQ(painter.drawCalls() - both, 1u);
  EXPECT_NEAR(pixels.texel(8, 56).b, 1.0f, 0.01f) << "the second canvas on top";
  EXPECT_NEAR(pixels.texel(8, 56).g, 0.0f, 0.01f);
}

}  // namespace
}  // namespace engine::ui
