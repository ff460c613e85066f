// The renderer's frame on llvmpipe, checked against numbers: where each camera lands, the order
// of cameras, culling by layer, post-render chains, lamps, and the drawers.

#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render/graphics.h"
#include "engine/render/lamp.h"
#include "engine/render/png_file.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/render/scene_fixture.h"

namespace engine::render {
namespace {

// What the screen shows where no camera has drawn: black, with full alpha.
const Rgba kBlack{0, 0, 0, 255};
// Falls on whole bytes, (51, 102, 153), and its three channels differ, so a swapped channel shows.
const Color kSky(0.2f, 0.4f, 0.6f, 1.0f);

// c * 0.5, alpha kept: with an inversion, a pass whose order shows in the result.
constexpr std::string_view kHalveShader = R"(@fragment
#version 300 es
precision highp float;
in vec2 v_uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, v_uv);
  fragColor = vec4(c.rgb * 0.5, c.a);
}
)";

// A post-render component that draws its source into its destination through a material (or
// unchanged without one) and notes what it was given.
class PassThrough : public ComponentBase<PassThrough> {
 public:
  // Sizes and the label are copied out, because the textures are only lent for the length of the
  // call.
  struct Call {
    std::string label;
    int sourceWidth;
    int sourceHeight;
    bool destinationIsScreen;
  };

  // The journal is borrowed. It lives in the test's body while the component lives until TearDown
  // destroys the world, so it may be written only during a frame, not on destruction.
  PassThrough(std::string name, std::shared_ptr<Material> through, std::vector<Call>* calls)
      : label(std::move(name)), material(std::move(through)), journal(calls) {}

  std::string label;
  std::shared_ptr<Material> material;
  std::vector<Call>* journal;

 protected:
  bool hasRenderImageHook() const override { return true; }
  void onRenderImage(RenderTexture& source, RenderTexture& destination) override {
    Renderer* renderer = world().services().get<Renderer>();
    // Noted before drawing, so the entry is there even if the blit fails. The screen is compared
    // by value, after the check that there is one.
    journal->push_back({label, source.width(), source.height(),
                        renderer->screen() != nullptr && destination == *renderer->screen()});
    Graphics& graphics = *Graphics::of(world());
    if (material) {
      graphics.blit(source, destination, *material);
    } else {
      graphics.blit(source, destination);
    }
  }
};

// Every pixel of the screen: `inside` within `rect`, `outside` elsewhere.
::testing::AssertionResult paintedExactly(const CpuTexture& pixels, const PixelRect& rect,
                                          const Rgba& inside, const Rgba& outside) {
  // The rectangle is half open: x = 32 with width 32 covers 32 to 63. An empty rectangle holds no
  // pixel, so the whole screen must then be `outside`. Exactness is about position; colours keep
  // the one step that nearRgba allows.
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y &&
                      y < rect.y + rect.height;
      const auto result = nearRgba(rgbaAt(pixels, x, y), in ? inside : outside);
      if (!result) return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << result.message();
    }
  }
  return ::testing::AssertionSuccess();
}

struct ViewportCase {
  const char* label;
  ViewportRect viewport;
  PixelRect pixels;
};

void PrintTo(const ViewportCase& c, std::ostream* out) { *out << c.label; }

// SceneTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ViewportTest : public SceneTest, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(ViewportTest, ASolidColourCameraLandsExactlyInItsViewport) {
  addCamera("Eye", GetParam().viewport, ClearMode::SolidColor, kSky);
  EXPECT_TRUE(paintedExactly(frame(), GetParam().pixels, bytesOf(kSky), kBlack));
}

// The edges are rounded, not the width. LensCentred spans 0.1 * 64 = 6.4 to 0.4 * 64 = 25.6, so
// pixels 6 to 26 and a width of 20, where rounding 0.3 * 64 = 19.2 would give 19. PastTheEdges
// spans x 48 to 80 and y -16 to 16, and is cut to the 64 by 32 screen.
INSTANTIATE_TEST_SUITE_P(
    Viewports, ViewportTest,
    ::testing::Values(ViewportCase{"WholeScreen", {0, 0, 1, 1}, {0, 0, 64, 32}},
                      ViewportCase{"LeftEye", {0, 0, 0.5f, 1}, {0, 0, 32, 32}},
                      ViewportCase{"RightEye", {0.5f, 0, 0.5f, 1}, {32, 0, 32, 32}},
                      ViewportCase{"LensCentred", {0.1f, 0.25f, 0.3f, 0.5f}, {6, 8, 20, 16}},
                      ViewportCase{"PastTheEdges", {0.75f, -0.5f, 0.5f, 1}, {48, 0, 16, 16}}));

TEST_F(SceneTest, CamerasDrawInDepthOrderAndEqualDepthsInCreationOrder) {
  const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  // The camera with the greater depth is made first, so drawing in creation order would end in
  // green and fail.
  Camera& late = addCamera("Late", {0, 0, 1, 1}, ClearMode::SolidColor, red, 5.0f);
  addCamera("Early", {0, 0, 1, 1}, ClearMode::SolidColor, green, -1.0f);
  EXPECT_EQ(rgbaAt(frame(), 10, 10), bytesOf(red));

  // Same depth: the camera made later draws over the one made earlier.
  addCamera("Tie", {0, 0, 1, 1}, ClearMode::SolidColor, blue, 5.0f);
  EXPECT_EQ(rgbaAt(frame(), 10, 10), bytesOf(blue));
  // A depth changed between frames must count in the next one, so the order cannot be fixed when a
  // camera is added.
  late.depth = 6.0f;
  EXPECT_EQ(rgbaAt(frame(), 10, 10), bytesOf(red));
  // Cameras that end up fully covered are counted too.
  EXPECT_EQ(renderer().lastFrame().cameras, 3);
}

TEST_F(SceneTest, DisabledCamerasAndCamerasOnInactiveObjectsDrawNothing) {
  Camera& disabled = addCamera("Disabled", {0, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  Camera& hidden = addCamera("Hidden", {0.5f, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  // Two ways to be off: the component itself, and the object that carries it. Each camera has its
  // own half, so either one drawing by mistake would show.
  disabled.setEnabled(false);
  hidden.object().setActive(false);
  EXPECT_TRUE(paintedExactly(frame(), {0, 0, 0, 0}, kBlack, kBlack));
  EXPECT_EQ(renderer().lastFrame().cameras, 0);
  // Only the object is switched back on, so the right half returns and the disabled camera's half
  // stays black.
  hidden.object().setActive(true);
  EXPECT_TRUE(paintedExactly(frame(), {32, 0, 32, 32}, bytesOf(kSky), kBlack));
}

TEST_F(SceneTest, DepthOnlyAndNothingCamerasDrawOverWhatIsThere) {
  const Color green(0, 1, 0, 1);
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, green, 0.0f);
  // The red background must not appear, since this clear mode leaves the colour alone. The corner
  // pixel checks that, and the centre pixel checks that the canvas was drawn.
  Camera& menu = addCamera("Menu", {0, 0, 1, 1}, ClearMode::DepthOnly, Color(1, 0, 0, 1), 1.0f);
  menu.cullingMask = layerBit(kTransparentFxLayer);
  addShape("Canvas", Mesh::quad(), unlit(Color(0, 0, 1, 1)), {0, 0, 3}, kTransparentFxLayer);
  CpuTexture pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, 2, 2), bytesOf(green));
  EXPECT_EQ(rgbaAt(pixels, 32, 16), (Rgba{0, 0, 255, 255}));
  menu.clearMode = ClearMode::Nothing;
  pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, 2, 2), bytesOf(green));
  EXPECT_EQ(rgbaAt(pixels, 32, 16), (Rgba{0, 0, 255, 255}));
}

TEST_F(SceneTest, ACullingMaskLeavesOutALayer) {
  constexpr int kHidden = 8;
  Camera& camera = addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  addShape("Seen", Mesh::box(), unlit(Color(0, 1, 0, 1)), {-1, 0, 4});
  addShape("Hidden", Mesh::box(), unlit(Color(1, 0, 0, 1)), {1, 0, 4}, kHidden);
  // The columns come from the camera's own projection, so the test does not depend on the default
  // field of view. Row 16 is the middle of the screen, level with both boxes.
  const int seenX = static_cast<int>(camera.worldToScreenPoint({-1, 0, 4}).x);
  const int hiddenX = static_cast<int>(camera.worldToScreenPoint({1, 0, 4}).x);

  // The first frame shows the second box under the default mask, so its absence later is due to
  // the mask alone.
  CpuTexture pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, seenX, 16), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, hiddenX, 16), (Rgba{255, 0, 0, 255}));

  camera.cullingMask = kEverything & ~layerBit(kHidden);
  pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, seenX, 16), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, hiddenX, 16), bytesOf(kSky));
  EXPECT_EQ(renderer().lastFrame().objectsDrawn, 1);
}

TEST_F(SceneTest, AChainOfTwoPostRenderComponentsRunsInOrderAndReachesTheViewport) {
  // Materials name their shader by string, so the source must be registered before the frame that
  // looks it up.
  ASSERT_TRUE(renderer().addShader("test/halve", kHalveShader));
  Camera& camera = addCamera("RightEye", {0.5f, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  std::vector<PassThrough::Call> calls;
  Object& eye = camera.object();
  eye.addComponent<PassThrough>("invert", Material::create("invert"), &calls);
  // Would paint everything red if it ran. Placed between the two others, it also checks that the
  // chain closes over the gap.
  eye.addComponent<PassThrough>("skipped", unlit(Color(1, 0, 0, 1)), &calls).setEnabled(false);
  eye.addComponent<PassThrough>("halve", Material::create("test/halve"), &calls);

  // halve(invert(c)): the other order would give (0.9, 0.8, 0.7).
  const CpuTexture pixels = frame();
  // Inverting (0.2, 0.4, 0.6) gives (0.8, 0.6, 0.4), and halving that gives (0.4, 0.3, 0.2). The
  // left half must stay black although the passes work on textures of their own.
  EXPECT_TRUE(paintedExactly(pixels, {32, 0, 32, 32}, bytesOf(Color(0.4f, 0.3f, 0.2f, 1.0f)), kBlack));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].label, "invert");
  EXPECT_EQ(calls[1].label, "halve");
  // Each gets a picture of the viewport's size; only the last one draws into the screen.
  EXPECT_EQ(calls[0].sourceWidth, 32);
  EXPECT_EQ(calls[0].sourceHeight, 32);
  EXPECT_FALSE(calls[0].destinationIsScreen);
  EXPECT_TRUE(calls[1].destinationIsScreen);
  EXPECT_EQ(renderer().lastFrame().postRenderCalls, 2);
}

TEST_F(SceneTest, TwoEyesWithPostRenderComponentsEachStayInTheirHalf) {
  std::vector<PassThrough::Call> calls;
  const Color red(1, 0, 0, 1);
  Camera& left = addCamera("Left", {0, 0, 0.5f, 1}, ClearMode::SolidColor, red);
  Camera& right = addCamera("Right", {0.5f, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  // Without a material the picture passes through unchanged, so the left eye stays red while the
  // right one is inverted.
  left.object().addComponent<PassThrough>("left", nullptr, &calls);
  right.object().addComponent<PassThrough>("right", Material::create("invert"), &calls);
  const CpuTexture pixels = frame();
  // Columns 31 and 32 meet at the border between the halves, where a pass reaching one pixel too
  // far would show.
  EXPECT_EQ(rgbaAt(pixels, 31, 5), bytesOf(red));
  EXPECT_EQ(rgbaAt(pixels, 32, 5), bytesOf(Color(0.8f, 0.6f, 0.4f, 1.0f)));
}

TEST_F(SceneTest, ADepthOnlyCameraWithAPostRenderComponentFiltersWhatIsUnderIt) {
  std::vector<PassThrough::Call> calls;
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, Color(0, 1, 0, 1), 0.0f);
  Camera& menu = addCamera("Menu", {0.5f, 0, 0.5f, 1}, ClearMode::DepthOnly, Color(1, 0, 0, 1), 1.0f);
  // The menu clears no colour, so its chain must start from what the earlier camera left in that
  // half. Green (0, 1, 0) inverts to magenta (1, 0, 1); starting from the red background would
  // give cyan.
  menu.object().addComponent<PassThrough>("invert", Material::create("invert"), &calls);
  const CpuTexture pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, 10, 10), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 40, 10), (Rgba{255, 0, 255, 255}));
}

TEST_F(SceneTest, APostRenderComponentThatThrowsEndsOnlyItsOwnStep) {
  class Thrower : public ComponentBase<Thrower> {
   protected:
    bool hasRenderImageHook() const override { return true; }
    void onRenderImage(RenderTexture&, RenderTexture&) override {
      throw std::runtime_error("broken filter");
    }
  };
  std::vector<PassThrough::Call> calls;
  Camera& camera = addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  // The component that throws comes first in the chain, so the one after it runs only if the
  // exception is caught around the single call.
  camera.object().addComponent<Thrower>();
  camera.object().addComponent<PassThrough>("after", nullptr, &calls);
  LogCapture log;
  frame();
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(SceneTest, ACameraWithATargetTextureDrawsThereAndNotOnTheScreen) {
  Camera& camera = addCamera("Filmed", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  auto target = RenderTarget::create(8, 4);
  camera.targetTexture = target;
  const CpuTexture screen = frame();
  // The viewport covers its whole target, so a camera that ignored the texture would have painted
  // this pixel.
  EXPECT_EQ(rgbaAt(screen, 0, 0), kBlack);
  // Asked for after the frame, which is when the camera has drawn into the target. The pointer
  // belongs to the renderer.
  const RenderTexture* gpu = renderer().renderTextureOf(*target);
  ASSERT_NE(gpu, nullptr);
  // readBack reads the active target, so the texture has to be made active first. (7, 3) is the
  // last texel of 8 by 4, which shows the whole target was filled.
  device().setTarget(*gpu);
  EXPECT_EQ(rgbaAt(readBack(), 7, 3), bytesOf(kSky));
}

TEST_F(SceneTest, ACameraWithImpossibleSettingsIsReportedOnceAndDrawsNothing) {
  Camera& camera = addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  // A field of view of zero leaves no usable projection. Two frames run with it, and the second
  // must add no further error.
  camera.fieldOfView = 0.0f;
  LogCapture log;
  EXPECT_EQ(rgbaAt(frame(), 3, 3), kBlack);
  frame();
  EXPECT_EQ(log.countLevel(LogLevel::Error), 1u);
  // Being reported must not shut the camera out for good: once the setting is valid it draws
  // again.
  camera.fieldOfView = 60.0f;
  EXPECT_EQ(rgbaAt(frame(), 3, 3), bytesOf(kSky));
}

TEST_F(SceneTest, AShaderThatCannotBeHadIsReportedOnceAndItsObjectIsNotDrawn) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  addShape("Box", Mesh::box(), Material::create("no/such/shader"), {0, 0, 3});
  LogCapture log;
  // The box would cover the centre of the screen, so sky there means it was left out while its
  // camera still drew.
  EXPECT_EQ(rgbaAt(frame(), 32, 16), bytesOf(kSky));
  frame();
  // The missing file, then what that means; nothing more in the second frame.
  EXPECT_EQ(log.countLevel(LogLevel::Error), 2u);
  EXPECT_EQ(log.count("Shader \"no/such/shader\" cannot be had; what uses it is not drawn"), 1u);
}

TEST_F(SceneTest, BackFacesAreNotDrawn) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  // The quad's front faces -z, towards the camera at the origin. Half a turn about y shows its
  // back.
  Object& quad = addShape("Quad", Mesh::quad({4, 4}), unlit(Color(1, 0, 0, 1)), {0, 0, 3});
  EXPECT_EQ(rgbaAt(frame(), 32, 16), (Rgba{255, 0, 0, 255}));
  quad.transform().setLocalEulerAngles({0, 180, 0});
  EXPECT_EQ(rgbaAt(frame(), 32, 16), bytesOf(kSky));
  // From inside a box only its insides face the camera, and they are backs.
  addShape("Room", Mesh::box({10, 10, 10}), unlit(Color(0, 1, 0, 1)), {0, 0, 0});
  EXPECT_EQ(rgbaAt(frame(), 32, 16), bytesOf(kSky));
}

TEST_F(SceneTest, NearerObjectsHideFartherOnesWhateverTheOrder) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  // The near box is made first. Drawn in creation order without a depth test, the far one, which
  // looks larger from here, would cover it.
  addShape("Near", Mesh::box(), unlit(Color(0, 1, 0, 1)), {0, 0, 3});
  addShape("Far", Mesh::box({3, 3, 1}), unlit(Color(1, 0, 0, 1)), {0, 0, 6});
  EXPECT_EQ(rgbaAt(frame(), 32, 16), (Rgba{0, 255, 0, 255}));
}

TEST_F(SceneTest, AMaterialsTextureShowsOnTheMeshAndFollowsItsChanges) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  auto picture = Texture2D::create(2, 1, TextureFormat::RGB24);
  // Point filtering keeps the two texels from blending, so each half of the quad is one pure
  // colour.
  picture->setFilter(FilterMode::Point);
  picture->setPixel(0, 0, Color(1, 0, 0, 1));
  picture->setPixel(1, 0, Color(0, 0, 1, 1));
  auto material = Material::create("unlit");
  material->setMainTexture(picture);
  addShape("Screen", Mesh::quad({2, 2}), material, {0, 0, 2});
  // Columns 28 and 36 lie on either side of the screen's middle at 32, one in each texel.
  CpuTexture pixels = frame();
  // u runs left to right on the screen.
  EXPECT_EQ(rgbaAt(pixels, 28, 16), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 36, 16), (Rgba{0, 0, 255, 255}));
  // The texture has already been drawn once, so the change shows only if the renderer notices it
  // and uploads the pixels again.
  picture->setPixel(0, 0, Color(0, 1, 0, 1));
  pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, 28, 16), (Rgba{0, 255, 0, 255}));
  // The colour tints the texture.
  material->setColor(Color(0.5f, 0.5f, 0.5f, 1));
  // Blue 1.0 times 0.5 is 127.5 as a byte, which may round either way, hence the tolerance.
  EXPECT_TRUE(nearRgba(rgbaAt(frame(), 36, 16), {0, 0, 128, 255}));
}

TEST_F(SceneTest, AScreenCaptureIsThePngOfTheScreen) {
  // The camera fills only the left half, so a picture mirrored left to right would differ from the
  // screen.
  addCamera("Eye", {0, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  const CpuTexture pixels = frame();
  const auto path = std::filesystem::temp_directory_path() /
                    ("zarvex-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".png");
  ASSERT_TRUE(renderer().captureScreen(path));
  const auto back = readPng(path);
  // Removed before the checks, so a failed assertion leaves no file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, pixels);
}

TEST_F(SceneTest, TheScreenFollowsTheDeviceScreenSize) {
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky);
  frame();
  EXPECT_EQ(renderer().screen()->width(), kScreenWidth);
  // The size is changed between frames and must be taken up by the next one. (19, 9) is the last
  // pixel of the new screen.
  world().device().setResolution(20, 10);
  const CpuTexture pixels = frame();
  EXPECT_EQ(pixels.width(), 20);
  EXPECT_EQ(pixels.height(), 10);
  EXPECT_EQ(rgbaAt(pixels, 19, 9), bytesOf(kSky));
}

TEST_F(SceneTest, OverlayDrawersDrawOverEveryCameraInTheOrderAdded) {
  // Even a camera of depth 100 must end up beneath the overlays.
  addCamera("Eye", {0, 0, 1, 1}, ClearMode::SolidColor, kSky, 100.0f);
  std::vector<std::string> order;
  auto fill = [&](const char* label, Color color, glm::vec2 size) {
    // Label, colour and size are captured by value, because `fill` has returned by the time a
    // frame calls the drawer. `order` is captured by reference and outlives both connections.
    return renderer().addOverlayDrawer([&order, label, color, size](GraphicsDevice& d, const RenderTexture& screen) {
      order.push_back(label);
      EXPECT_EQ(screen.width(), kScreenWidth);
      QuadDraw quad;
      quad.size = size;
      quad.tint = color;
      d.drawQuad(quad);
    });
  };
  DrawerConnection first = fill("first", Color(1, 0, 0, 1), {16, 16});
  DrawerConnection second = fill("second", Color(0, 1, 0, 1), {8, 8});
  CpuTexture pixels = frame();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // (4, 4) lies in both squares and shows the later one, (12, 12) only in the larger, and (40, 20)
  // in neither.
  EXPECT_EQ(rgbaAt(pixels, 4, 4), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 12, 12), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 40, 20), bytesOf(kSky));

  // Only this drawer goes, so the red square beneath shows through at (4, 4) in the next frame.
  second.disconnect();
  EXPECT_FALSE(second.connected());
  EXPECT_TRUE(first.connected());
  pixels = frame();
  EXPECT_EQ(rgbaAt(pixels, 4, 4), (Rgba{255, 0, 0, 255}));
  { DrawerConnection gone = std::move(first); }
  // The connection was moved into a variable that died at once, and its drawer went with it. A
  // connection must therefore be kept for as long as its drawer should run.
  EXPECT_EQ(rgbaAt(frame(), 4, 4), bytesOf(kSky));
}

TEST_F(SceneTest, CameraDrawersDrawIntoTheCamerasThatSeeTheirLayer) {
  // A world-space canvas on TransparentFX, drawn by the camera whose mask holds that layer.
  Camera& seeing = addCamera("Seeing", {0, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  Camera& blind = addCamera("Blind", {0.5f, 0, 0.5f, 1}, ClearMode::SolidColor, kSky);
  seeing.cullingMask = layerBit(kTransparentFxLayer);
  // This mask lacks the canvas's layer, so the right half must stay sky.
  blind.cullingMask = layerBit(kDefaultLayer);
  auto quad = Mesh::quad({2, 2});
  auto material = unlit(Color(1, 1, 0, 1));
  std::vector<const Camera*> asked;
  DrawerConnection canvas = renderer().addCameraDrawer([&](const CameraView& view) {
    asked.push_back(&view.camera);
    // The drawer is called for both cameras, whatever their masks, so it has to make this check
    // itself. The `asked` list below confirms both calls, in creation order since the depths are
    // equal.
    if (!view.sees(kTransparentFxLayer)) return;
    const Mat4 model = trs({0, 0, 3}, identityRotation(), Vec3(1));
    EXPECT_TRUE(renderer().drawMesh(view, *quad, *material, model, kTransparentFxLayer));
  });
  const CpuTexture pixels = frame();
  EXPECT_EQ(asked, (std::vector<const Camera*>{&seeing, &blind}));
  // (16, 16) and (48, 16) are the middles of the two halves, where a quad straight ahead of each
  // camera would land.
  EXPECT_EQ(rgbaAt(pixels, 16, 16), (Rgba{255, 255, 0, 255}));
  EXPECT_EQ(rgbaAt(pixels, 48, 16), bytesOf(kSky));
}

TEST_F(SceneTest, ARendererThatGoesBeforeItsConnectionsLeavesThemHarmless) {
  DrawerConnection connection = renderer().addOverlayDrawer([](GraphicsDevice&, const RenderTexture&) {});
  EXPECT_TRUE(connection.connected());
  // The world outlives the renderer here, so both of its references, the renderer pointer and the
  // service entry, are taken away before the object is destroyed. Otherwise the world would be
  // left with dangling ones.
  world().setRenderer(nullptr);
  world().services().detach<Renderer>();
  renderer_.reset();
  EXPECT_FALSE(connection.connected());
  // Disconnecting must do nothing once the renderer is gone, and so must the connection's
  // destructor at the end of the test.
  connection.disconnect();
}

}  // namespace
}  // namespace engine::render
