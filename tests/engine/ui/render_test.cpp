// Canvases drawn by the renderer on llvmpipe, checked by pixel counts: the radial fill, text
// inside its rectangle, world canvases per camera and culling mask, and group alpha; a world
// canvas drawn from its atlas picture against the same canvas drawn element by element, and
// which changes draw that picture again.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/layers.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_2d.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/image.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/support/graphics_device_or_skip.h"

namespace engine::ui {
namespace {

using render::CpuTexture;

// SetUp builds a graphics device, a world with a 64 by 64 pixel screen, a renderer and a canvas
// renderer. A test adds canvases to the world, calls frame() to run one frame and read the screen
// back, and compares texels with colours worked out by hand. Without a device SetUp returns early
// and world_, renderer_ and canvases_ stay null, so a derived SetUp must check device_ before it
// touches the world. TearDown releases the parts in a fixed order and then asks the device for
// errors.
class CanvasRenderTest : public ::testing::Test {
 protected:
  // The side of the screen in pixels. On the overlay canvases here one canvas unit is one pixel
  // and (0, 0) is the centre, so canvas x = -32 is pixel column 0. Rows count upward from the
  // bottom.
  static constexpr int kSize = 64;

  void SetUp() override {
    LogCapture log;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
    DeviceProfile profile;
    profile.screenWidth = kSize;
    profile.screenHeight = kSize;
    world_ = std::make_unique<World>(std::make_unique<SteppedClock>(), profile);
    renderer_ = std::make_unique<render::Renderer>(*device_);
    world_->setRenderer(renderer_.get());
    world_->services().attach(*renderer_);
    // Built last because it takes both the world and the renderer; TearDown drops it first for the
    // same reason.
    canvases_ = std::make_unique<CanvasRenderer>(*world_, *renderer_);
  }

  void TearDown() override {
    canvases_.reset();
    // The world holds a pointer to the renderer, so it goes first. Plain member destruction would
    // do the reverse, since renderer_ is declared after world_.
    world_.reset();
    renderer_.reset();
    // GoogleTest runs TearDown after a skipped SetUp too, and then there is no device to ask.
    if (device_) {
      // Asked once the world and both renderers are gone but the device still exists, so errors
      // raised while they release their resources count as well.
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  World& world() { return *world_; }

  // Each call makes a new object with its own canvas, so a second call in one test gives a second
  // canvas. The render mode is left at its default.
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

  // The world must run a frame before there is anything to read. A failed read fails the test
  // without stopping it, and a 1 by 1 texture is returned so that there is still a value.
  CpuTexture frame() {
    world_->runFrame();
    auto pixels = renderer_->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *CpuTexture::create(1, 1);
  }

  // Looks at red alone: white and strong red count as lit, while black, green and blue do not.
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
  // Origin 2 is the top edge. A fill of 0.25 sweeps 90 degrees from there, which clockwise is the
  // upper right quarter.
  ring.fillOrigin = 2;
  ring.fillClockwise = true;
  ring.setFillAmount(0.25f);
  const CpuTexture pixels = frame();

  // Indexed by [right half][upper half], so quarters[1][1] is the upper right and quarters[1][0]
  // the lower right.
  int quarters[2][2] = {{0, 0}, {0, 0}};
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (lit(pixels, x, y)) ++quarters[x >= kSize / 2][y >= kSize / 2];
  // A quarter is 1024 pixels. The limits below ask for at least 1013 lit in the filled quarter and
  // allow at most 10 in each of the others, which leaves room for the pixels along the edges of
  // the sweep.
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
  // Origin 0 is the bottom edge. Turning counter-clockwise from there, the first 90 degrees cover
  // the lower right. The fill method is not set, so this also relies on the default being the
  // full-circle radial fill.
  ring.fillOrigin = 0;
  ring.fillClockwise = false;
  ring.setFillAmount(0.25f);
  const CpuTexture pixels = frame();
  EXPECT_TRUE(lit(pixels, 48, 16)) << "lower right";
  EXPECT_FALSE(lit(pixels, 16, 16)) << "lower left";
  // This quarter comes next in the sweep, so a dark pixel here shows that the fill stopped at 90
  // degrees.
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
  // With wrapping off the sixteen wide letters stay on one line, much longer than the 32 pixels
  // available, so the text has to be cut at the rectangle's edge for the outside count to stay
  // zero.
  text.wordWrap = false;
  text.alignment = gui::TextAnchor::MiddleLeft;
  text.setText("WWWWWWWWWWWWWWWW");
  const CpuTexture pixels = frame();

  int inside = 0;
  int outside = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (!lit(pixels, x, y)) continue;
      // Half-open bounds: columns 16 to 47 and rows 24 to 39 belong to the rectangle, 512 pixels
      // in all.
      const bool in = x >= 16 && x < 48 && y >= 24 && y < 40;
      ++(in ? inside : outside);
    }
  }
  // Without this check a label that drew nothing would pass, because the outside count would be
  // zero then too.
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
}

TEST_F(CanvasRenderTest, AWorldCanvasIsDrawnByTheCamerasThatSeeItsLayerWithGroupAlpha) {
  // Makes a camera that covers half the screen's width, starting at the fraction x. The black
  // background makes an undrawn canvas read as red 0.
  auto eye = [&](const char* name, float x, LayerMask mask) -> render::Camera& {
    render::Camera& c = world_->createObject(name).addComponent<render::Camera>();
    c.viewport = render::ViewportRect{x, 0.0f, 0.5f, 1.0f};
    c.clearMode = render::ClearMode::SolidColor;
    c.backgroundColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    c.cullingMask = mask;
    return c;
  };
  eye("Seeing", 0.0f, kEverything);
  // Sees each layer except the one the menu is put on, so its half must stay black while the other
  // half shows the panel.
  eye("Blind", 0.5f, ~layerBit(kTransparentFxLayer));
  Object& menu = world_->createObject("Menu");
  menu.setLayer(kTransparentFxLayer);
  menu.transform().setPosition({0.0f, 0.0f, 5.0f});
  Canvas& canvas = menu.addComponent<Canvas>();
  canvas.setRenderMode(RenderMode::WorldSpace);
  // At 5 units from the cameras, 20 units reach 10 to each side of the axis, which fills a view up
  // to about 126 degrees high. The sampled pixels are therefore well inside the panel.
  canvas.rectTransform()->setSizeDelta({20.0f, 20.0f});
  Image& panel = filling<Image>(menu, "Panel");
  panel.color = Color(1.0f, 0.0f, 0.0f, 1.0f);

  CpuTexture pixels = frame();
  // Column 16 is the middle of the left camera's half and column 48 the middle of the right one's.
  EXPECT_NEAR(pixels.texel(16, 32).r, 1.0f, 0.01f);
  EXPECT_NEAR(pixels.texel(48, 32).r, 0.0f, 0.01f);

  // The panel is opaque red over black, so a group alpha of 0.5 gives 1.0 * 0.5 + 0.0 * 0.5 = 0.5.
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
  // Point filtering keeps the two texels apart. With blending, red and green would mix across the
  // stretched image and the samples would not be pure colours.
  picture->setFilter(render::FilterMode::Point);
  Canvas& canvas = overlay();
  Image& image = filling<Image>(canvas.object(), "Image");
  image.sprite = Sprite{picture};
  // Over the upper half, the right texel stretched: a raw image showing part of the texture.
  Object& cover = canvas.object().addChild("Cover");
  // Centred 16 above the middle and 32 high, so it spans rows 32 to 63 over the full width.
  cover.addComponent<RectTransform>().setRectangle({0.0f, 16.0f}, {64.0f, 32.0f});
  RawImage& raw = cover.addComponent<RawImage>();
  raw.texture = picture;
  // Given as x, y, width, height in texture coordinates: u runs from 0.5 to 1, which is the green
  // texel alone.
  raw.uvRect = Vec4(0.5f, 0.0f, 0.5f, 1.0f);
  raw.color = Color(1.0f, 1.0f, 1.0f, 1.0f);

  const CpuTexture pixels = frame();
  EXPECT_NEAR(pixels.texel(8, 8).r, 1.0f, 0.01f) << "the sprite's left texel";
  EXPECT_NEAR(pixels.texel(56, 8).g, 1.0f, 0.01f) << "the sprite's right texel";
  // The image below is red at this place, so green shows both that the later element covers the
  // earlier one and that uvRect picked the right texel.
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
    // Red tells the pictures apart: neighbours differ by 0.1, ten times the tolerance of the
    // checks.
    picture->setPixel(0, 0, Color(static_cast<float>(i) / 10.0f, 0.0f, 1.0f, 1.0f));
    pictures.push_back(picture);
    Object& stripe = canvas.object().addChild("Stripe" + std::to_string(i));
    // Stripes 6 px wide side by side; the last covers the whole lower half.
    if (i < 9) {
      // Stripe i covers columns 6i to 6i + 5; for i = 2 the centre is -32 + 12 + 3 = -17, which is
      // columns 12 to 17.
      stripe.addComponent<RectTransform>().setRectangle({-32.0f + 6.0f * i + 3.0f, 0.0f},
                                                       {6.0f, 64.0f});
    } else {
      stripe.addComponent<RectTransform>().setRectangle({0.0f, -16.0f}, {64.0f, 32.0f});
    }
    stripe.addComponent<RawImage>().texture = picture;
  }
  CanvasPainter& painter = canvases_->painter();
  // The counter keeps running across frames, so each step below compares it with a value read just
  // before its frame.
  const std::uint64_t before = painter.drawCalls();
  CpuTexture pixels = frame();
  // Ten textures at eight to a draw need two draws.
  EXPECT_EQ(painter.drawCalls() - before, 2u);
  for (int i = 0; i < 9; ++i) {
    // Row 48 lies above the last stripe and shows stripe i itself. Row 16 lies under it and shows
    // red 0.9, also for the stripes that went into the earlier draw, so splitting the canvas keeps
    // the order.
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
  // Stripe0 is pure blue, so half-transparent green over it gives 1.0 * 0.5 + 0.0 * 0.5 = 0.5.
  // Column 3 is clear of the label, which starts at column 16.
  EXPECT_NEAR(pixels.texel(3, 48).g, 0.5f, 0.02f) << "the plain quad over the first stripe";

  // A second canvas of the same pass joins the same draw, over the first.
  Canvas& second = overlay();
  Object& corner = second.object().addChild("Corner");
  // Covers columns 0 to 15 and rows 48 to 63, with (8, 56) in the middle. The plain quad gave that
  // pixel green 0.5, so green 0 afterwards means the second canvas was laid on top.
  corner.addComponent<RectTransform>().setRectangle({-24.0f, 24.0f}, {16.0f, 16.0f});
  corner.addComponent<Image>().color = Color(0.0f, 0.0f, 1.0f, 1.0f);
  const std::uint64_t both = painter.drawCalls();
  pixels = frame();
  EXPECT_EQ(painter.drawCalls() - both, 1u);
  EXPECT_NEAR(pixels.texel(8, 56).b, 1.0f, 0.01f) << "the second canvas on top";
  EXPECT_NEAR(pixels.texel(8, 56).g, 0.0f, 0.01f);
}


// A world canvas in front of one camera filling the screen: a translucent backdrop, a
// half-transparent quad over part of it, a radial fill and a label.
class WorldCanvasAtlasTest : public CanvasRenderTest {
 protected:
  void SetUp() override {
    CanvasRenderTest::SetUp();
    // The base SetUp returns without a world when there is no device, and its return does not end
    // this method.
    if (!device_) return;
    render::Camera& camera = world().createObject("Eye").addComponent<render::Camera>();
    camera.clearMode = render::ClearMode::SolidColor;
    camera.backgroundColor = Color(0.0f, 0.3f, 0.0f, 1.0f);
    menu_ = &world().createObject("Menu");
    menu_->transform().setPosition({0.0f, 0.0f, 5.0f});
    // Forty canvas units at a tenth scale are 4 world units at a distance of 5, which leaves a
    // margin of background around the canvas.
    menu_->transform().setLocalScale(Vec3(0.1f));
    Canvas& canvas = menu_->addComponent<Canvas>();
    canvas.setRenderMode(RenderMode::WorldSpace);
    canvas.rectTransform()->setSizeDelta({40.0f, 40.0f});
    // The backdrop sits on the canvas object itself, so its children are drawn over it.
    menu_->addComponent<Image>().color = Color(0.2f, 0.2f, 0.8f, 0.6f);
    Object& half = menu_->addChild("Half");
    half.addComponent<RectTransform>().setRectangle({-10.0f, 0.0f}, {20.0f, 40.0f});
    half_ = &half.addComponent<Image>();
    half_->color = Color(1.0f, 0.0f, 0.0f, 0.5f);
    Object& dial = menu_->addChild("Dial");
    dial.addComponent<RectTransform>().setRectangle({10.0f, 10.0f}, {16.0f, 16.0f});
    Image& fill = dial.addComponent<Image>();
    fill.type = ImageType::Filled;
    // Origin and direction keep their defaults, with which a quarter fill covers the lower left of
    // the dial; the sample at (38, 38) counts on that.
    fill.setFillAmount(0.25f);
    Object& label = menu_->addChild("Label");
    label.addComponent<RectTransform>().setRectangle({10.0f, -10.0f}, {18.0f, 12.0f});
    label_ = &label.addComponent<Text>();
    label_->fontSize = 10;
    label_->setText("Ok");
  }

  // Pixels of a frame; `direct`: with one invisible element lifted off the canvas's plane, so
  // the canvas is drawn element by element.
  CpuTexture shot(bool direct) {
    // The lifted element is made by the first direct shot and kept. Later shots only switch it on
    // or off, so one test can alternate between both ways of drawing.
    if (direct && lifted_ == nullptr) {
      lifted_ = &menu_->addChild("Lifted");
      lifted_->addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {1.0f, 1.0f});
      lifted_->transform().setLocalPosition({0.0f, 0.0f, 0.5f});
      // An alpha of 0.001 changes a pixel far less than the tolerances used on the shots.
      lifted_->addComponent<Image>().color = Color(0.0f, 0.0f, 0.0f, 0.001f);
    }
    if (lifted_ != nullptr) lifted_->setActive(direct);
    return frame();
  }

  // A running total, so tests compare two readings.
  std::uint64_t renders() { return canvases_->painter().atlasRenders(); }

  // The world owns what these point to. They stay null when SetUp is skipped, and lifted_ also
  // until the first direct shot.
  Object* menu_ = nullptr;
  Image* half_ = nullptr;
  Text* label_ = nullptr;
  Object* lifted_ = nullptr;
};

TEST_F(WorldCanvasAtlasTest, ThePictureLooksAsTheElementsDrawnOneByOne) {
  const std::uint64_t before = renders();
  const CpuTexture atlas = shot(false);
  EXPECT_EQ(renders() - before, 1u);
  const CpuTexture direct = shot(true);
  EXPECT_EQ(renders() - before, 1u) << "a canvas out of its plane is drawn directly";

  double difference = 0.0;
  int labelPixels = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Color a = atlas.texel(x, y);
      const Color d = direct.texel(x, y);
      difference += std::abs(a.r - d.r) + std::abs(a.g - d.g) + std::abs(a.b - d.b);
      // The label's white glyphs over the backdrop.
      if (x > 34 && y < 30 && d.r > 0.5f && d.g > 0.5f) ++labelPixels;
    }
  }
  // Edges are resampled once more; everything else matches.
  EXPECT_LT(difference / (3.0 * kSize * kSize), 0.01);
  // Two shots that both lost the label would still match each other, so the glyphs are counted
  // separately.
  EXPECT_GT(labelPixels, 4);
  // The backdrop over the green background, then the red quad over both.
  const float backR = 0.2f * 0.6f, backG = 0.2f * 0.6f + 0.3f * 0.4f, backB = 0.8f * 0.6f;
  struct Sample {
    int x, y;
    Color expected;
    const char* what;
  };
  // The backdrop over the background comes to (0.12, 0.24, 0.48). The half-transparent red quad
  // over that gives (0.56, 0.12, 0.24).
  const Sample samples[] = {
      {20, 32, Color(1.0f * 0.5f + backR * 0.5f, backG * 0.5f, backB * 0.5f, 1.0f), "the half quad"},
      {38, 38, Color(1.0f, 1.0f, 1.0f, 1.0f), "the dial's lower left quarter, filled"},
      {47, 47, Color(backR, backG, backB, 1.0f), "the rest of the dial, empty"},
      {2, 2, Color(0.0f, 0.3f, 0.0f, 1.0f), "beside the canvas"},
  };
  for (const Sample& s : samples) {
    // Checking both shots against computed colours catches an error they share, which comparing
    // them with each other cannot.
    for (const CpuTexture* p : {&atlas, &direct}) {
      const Color c = p->texel(s.x, s.y);
      EXPECT_NEAR(c.r, s.expected.r, 0.02f) << s.what << (p == &atlas ? " (atlas)" : " (direct)");
      EXPECT_NEAR(c.g, s.expected.g, 0.02f) << s.what << (p == &atlas ? " (atlas)" : " (direct)");
      EXPECT_NEAR(c.b, s.expected.b, 0.02f) << s.what << (p == &atlas ? " (atlas)" : " (direct)");
    }
  }
}

TEST_F(WorldCanvasAtlasTest, OnlyWhatTheCanvasShowsDrawsThePictureAgain) {
  auto picture = render::Texture2D::create(1, 1);
  picture->setPixel(0, 0, Color(1.0f, 1.0f, 1.0f, 1.0f));
  Object& photo = menu_->addChild("Photo");
  photo.addComponent<RectTransform>().setRectangle({-14.0f, -14.0f}, {8.0f, 8.0f});
  photo.addComponent<RawImage>().texture = picture;
  // Draws the picture for the starting state, so that the first row, which changes nothing, can
  // expect no new one.
  shot(false);
  struct Change {
    const char* what;
    std::function<void()> make;
    bool drawsAgain;
  };
  // The changes add up: each row starts from the state the rows before it left, so their order
  // matters. Moving or tilting the whole canvas leaves its picture valid, while a change to what
  // is in it does not.
  const Change changes[] = {
      {"nothing", [] {}, false},
      {"the canvas moving", [&] { menu_->transform().setPosition({0.3f, 0.0f, 5.0f}); }, false},
      {"a colour", [&] { half_->color = Color(0.0f, 0.0f, 1.0f, 0.5f); }, true},
      {"a text", [&] { label_->setText("No"); }, true},
      {"a texture's pixels", [&] { picture->setPixel(0, 0, Color(1.0f, 0.0f, 1.0f, 1.0f)); }, true},
      {"an element's place", [&] { photo.transform().setLocalPosition({-13.0f, -14.0f, 0.0f}); }, true},
      {"a group's alpha", [&] { menu_->addComponent<CanvasGroup>().alpha = 0.5f; }, true},
      {"the canvas's tilt", [&] { menu_->transform().setLocalEulerAngles({0.0f, 20.0f, 0.0f}); }, false},
  };
  for (const Change& change : changes) {
    change.make();
    // Read after the change and before the frame, so the difference counts what the frames draw.
    const std::uint64_t before = renders();
    const CpuTexture pixels = shot(false);
    EXPECT_EQ(renders() - before, change.drawsAgain ? 1u : 0u) << change.what;
    shot(false);
    // The count is still taken from before the first shot, so 1 here means the second frame added
    // nothing: a change costs one new picture, not one for each following frame.
    EXPECT_EQ(renders() - before, change.drawsAgain ? 1u : 0u) << change.what << ", a frame later";
  }
  // What the picture shows follows: the blue half (at half alpha, in the faded group) and the
  // magenta texture.
  menu_->transform().setLocalEulerAngles({0.0f, 0.0f, 0.0f});
  // Undoes the move and the tilt, so that the sampled pixels fall on the same elements as at the
  // start.
  menu_->transform().setPosition({0.0f, 0.0f, 5.0f});
  const CpuTexture pixels = shot(false);
  EXPECT_GT(pixels.texel(20, 40).b, pixels.texel(44, 20).b + 0.1f) << "the blue half";
  const Color photoPixel = pixels.texel(17, 17);
  EXPECT_GT(photoPixel.r, 0.4f);
  // The texture began as white, which at half alpha would leave green at 0.5 or more. A low green
  // therefore means the picture holds the new magenta pixel.
  EXPECT_LT(photoPixel.g, 0.3f);
}

TEST_F(WorldCanvasAtlasTest, BothEyesDrawTheCanvasFromOnePictureDrawnOnce) {
  // A second camera on the right half of the screen. The first one still draws too, so the canvas
  // is seen twice in a frame.
  render::Camera& right = world().createObject("Right").addComponent<render::Camera>();
  right.viewport = render::ViewportRect{0.5f, 0.0f, 0.5f, 1.0f};
  right.clearMode = render::ClearMode::SolidColor;
  const std::uint64_t before = renders();
  const std::uint64_t draws = canvases_->painter().drawCalls();
  shot(false);
  EXPECT_EQ(renders() - before, 1u);
  // One draw into the atlas, one for each eye.
  EXPECT_EQ(canvases_->painter().drawCalls() - draws, 3u);
  label_->setText("Yes");
  shot(false);
  // One more than before although two cameras drew the changed label: the new picture is shared as
  // well.
  EXPECT_EQ(renders() - before, 2u);
}

}  // namespace
}  // namespace engine::ui
