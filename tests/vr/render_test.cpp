// The rigs' pictures on llvmpipe, checked against numbers: where each eye's image lands with the
// 55 mm viewer, where the lens correction moves a line (against the formula documented in
// content/shaders/lens_correction.shader), the shared material's rebuilds, and the Ling rig's
// distortion (content/shaders/ling_distortion.shader).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bindings/native_library.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "tests/support/graphics_device_or_skip.h"
#include "tests/support/vr_test_support.h"
#include "vr/ling_camera.h"
#include "vr/ling_camera_controller.h"
#include "vr/ling_distortion_texture.h"
#include "vr/ling_player_controller.h"
#include "vr/new_lens_correction.h"

namespace {

using engine::render::Camera;
using engine::render::CpuTexture;
using engine::render::PixelRect;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

class RigRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::LogCapture quiet;
    device_ = testing_support::graphicsDeviceOrSkip();
    if (!device_) return;
    renderer_ = std::make_unique<engine::render::Renderer>(*device_);
  }
  void TearDown() override {
    // The world and the process-wide material go first; their GPU parts need the device.
    phone_.reset();
    renderer_.reset();
    if (device_) {
      EXPECT_TRUE(device_->checkErrors("the end of the test"));
    }
    device_.reset();
  }

  // The phone of the test, the 1920x1080 one at 420 dpi unless made otherwise first.
  void makePhone(const engine::DeviceProfile& profile) {
    phone_ = std::make_unique<vr_testing::Phone>(profile);
    phone_->world().setRenderer(renderer_.get());
    phone_->world().services().attach(*renderer_);
  }
  engine::World& world() {
    if (!phone_) makePhone(vr_testing::phoneProfile());
    return phone_->world();
  }

  // The rig with the 55 mm viewer stored, its eyes clearing to `eyeColor`.
  VRCamera& addRig(const engine::Color& eyeColor,
                   const std::function<void(VRCamera&)>& configure = {}) {
    EXPECT_TRUE(world().prefs()->setFloat(kLensDistancePrefKey, 55.0f).ok());
    return phone_->addRig([&](VRCamera& rig) {
      for (Camera* camera : rig.object().getComponentsInChildren<Camera>()) {
        camera->clearMode = engine::render::ClearMode::SolidColor;
        camera->backgroundColor = eyeColor;
      }
      if (configure) configure(rig);
    });
  }

  // A thin, tall white bar facing the rig, `x` units right of the scene's centre.
  void addBar(float x, float z) {
    engine::Object& bar = world().createObject("Bar");
    bar.transform().setPosition({x, 0.0f, z});
    bar.addComponent<engine::render::MeshFilter>(engine::render::Mesh::quad({0.06f, 20.0f}));
    auto material = engine::render::Material::create("unlit");
    material->setColor(engine::Color(1.0f));
    bar.addComponent<engine::render::MeshRenderer>(material);
  }

  CpuTexture frames(int count) {
    world().runFrames(count);
    auto pixels = renderer_->readScreen();
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : *CpuTexture::create(1, 1);
  }

  std::optional<engine::render::GraphicsDevice> device_;
  std::unique_ptr<vr_testing::Phone> phone_;
  std::unique_ptr<engine::render::Renderer> renderer_;
};

std::array<int, 4> rgbaAt(const CpuTexture& t, int x, int y) {
  const std::uint8_t* p = &t.pixels()[(static_cast<std::size_t>(y) * t.width() + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}
bool isBlack(const std::array<int, 4>& c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; }

// The runs of non-black pixels along row `y`, as [begin, end) pairs.
std::vector<std::pair<int, int>> litRuns(const CpuTexture& t, int y) {
  std::vector<std::pair<int, int>> runs;
  int begin = -1;
  for (int x = 0; x <= t.width(); ++x) {
    const bool lit = x < t.width() && !isBlack(rgbaAt(t, x, y));
    if (lit && begin < 0) begin = x;
    if (!lit && begin >= 0) {
      runs.push_back({begin, x});
      begin = -1;
    }
  }
  return runs;
}

// The centre of the white along row `y` within [from, to), weighted by how white each pixel is
// (the backgrounds have no red or green, so they weigh nothing).
double whiteCentre(const CpuTexture& t, int y, int from, int to) {
  double sum = 0.0, weight = 0.0;
  for (int x = from; x < to; ++x) {
    const auto c = rgbaAt(t, x, y);
    const double w = std::min({c[0], c[1], c[2]}) / 255.0;
    sum += w * (x + 0.5);
    weight += w;
  }
  return weight > 0.0 ? sum / weight : -1.0;
}

// The destination radius of the lens shader's formula for a source radius: r (1 + k r^2 + c r^3).
double lensDestinationRadius(double source, double k, double c) {
  double lo = 0.0, hi = source;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (mid * (1.0 + k * mid * mid + c * mid * mid * mid) < source ? lo : hi) = mid;
  }
  return (lo + hi) / 2.0;
}

TEST_F(RigRenderTest, EachEyeLandsInItsLensCentredViewport) {
  const engine::Color leftColor(0.9f, 0.2f, 0.2f, 1.0f), rightColor(0.2f, 0.9f, 0.2f, 1.0f);
  VRCamera& rig = addRig(leftColor, [&](VRCamera& r) {
    r.useLensCorrection(false);
    r.transform().findPath("VRCamera/RightEye")->object().getComponent<Camera>()->backgroundColor =
        rightColor;
  });
  const CpuTexture screen = frames(3);
  ASSERT_EQ(screen.width(), kWidth);

  const PixelRect left = Camera::pixelRect(rig.cameras[0]->viewport, kWidth, kHeight);
  const PixelRect right = Camera::pixelRect(rig.cameras[1]->viewport, kWidth, kHeight);
  // (0.0263, 0.0790, 0.4737, 0.8421) and (0.5, 0.0790, 0.4737, 0.8421) of 1920x1080: the two
  // squares meet at the screen's centre.
  EXPECT_EQ(left.x, 51);
  EXPECT_EQ(left.x + left.width, 960);
  EXPECT_EQ(right.x, 960);
  EXPECT_EQ(left.y, 85);
  EXPECT_EQ(left.height, 910);
  // Every pixel of the middle row and of a column through each eye: its eye's colour inside its
  // viewport, black (the menu camera's clear) outside both.
  auto expected = [&](int x, int y) {
    auto inside = [&](const PixelRect& r) {
      return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    };
    return inside(left) ? 1 : inside(right) ? 2 : 0;
  };
  auto actual = [&](int x, int y) {
    const auto c = rgbaAt(screen, x, y);
    if (isBlack(c)) return 0;
    return c[0] > c[1] ? 1 : 2;
  };
  int wrong = 0;
  for (int x = 0; x < kWidth; ++x)
    wrong += expected(x, kHeight / 2) != actual(x, kHeight / 2) ? 1 : 0;
  for (int column : {left.x + 100, right.x + 100})
    for (int y = 0; y < kHeight; ++y) wrong += expected(column, y) != actual(column, y) ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

TEST_F(RigRenderTest, CorrectedImageStaysCentredOnEachLens) {
  VRCamera& rig = addRig(engine::Color(0.2f, 0.6f, 0.9f, 1.0f));
  const CpuTexture screen = frames(3);
  // The pre-distortion leaves black between the two pictures.
  const auto runs = litRuns(screen, kHeight / 2);
  ASSERT_EQ(runs.size(), 2u);
  for (int eye = 0; eye < 2; ++eye) {
    const PixelRect vp = Camera::pixelRect(rig.cameras[eye]->viewport, kWidth, kHeight);
    const double centre = vp.x + vp.width / 2.0;
    EXPECT_NEAR((runs[eye].first + runs[eye].second) / 2.0, centre, 1.0) << "eye " << eye;
    // The barrel pre-distortion pulls the picture in from the viewport's edges.
    EXPECT_GT(runs[eye].first, vp.x + 50);
    EXPECT_LT(runs[eye].second, vp.x + vp.width - 50);
    // The formula: the source's edge (r_s = 1) lands at r_d with r_d (1 + k r_d^2 + c r_d^3) = 1.
    const double rd = lensDestinationRadius(1.0, 0.55, 0.55);
    EXPECT_NEAR((runs[eye].second - runs[eye].first) / 2.0, rd * vp.width / 2.0, 1.5);
  }
}

TEST_F(RigRenderTest, LensCorrectionMovesALineAsTheFormulaPredicts) {
  VRCamera& rig = addRig(engine::Color(0.0f, 0.0f, 0.3f, 1.0f));
  addBar(-0.35f + 2.5f, 5.0f);
  world().runFrames(10);  // the eyes are laid out and the rig recentred (at 0.1 s)
  Camera& eye = *rig.cameras[0];
  const PixelRect vp = Camera::pixelRect(eye.viewport, kWidth, kHeight);
  const double centre = vp.x + vp.width / 2.0;
  const double R = std::min(vp.width, vp.height) / 2.0;
  const double sourceX = eye.worldToScreenPoint({-0.35f + 2.5f, 0.0f, 5.0f}).x;

  rig.useLensCorrection(false);
  const CpuTexture plain = frames(1);
  const int row = vp.y + vp.height / 2;
  EXPECT_NEAR(whiteCentre(plain, row, vp.x, vp.x + vp.width), sourceX, 1.5);

  rig.useLensCorrection(true);
  const CpuTexture corrected = frames(1);
  const double rs = (sourceX - centre) / R;
  const double predicted = centre + lensDestinationRadius(rs, 0.55, 0.55) * R;
  const double measured = whiteCentre(corrected, row, vp.x, vp.x + vp.width);
  std::printf(
      "lens correction: a line %.1f px right of the lens centre moves to %.1f px "
      "(formula %.1f px)\n",
      sourceX - centre, measured - centre, predicted - centre);
  EXPECT_NEAR(measured, predicted, 1.5);
  EXPECT_GT(sourceX - measured, 20.0);  // a real move, not a rounding
}

TEST_F(RigRenderTest, PhoneWithoutGyroscopeShowsTheWarningPlane) {
  engine::DeviceProfile profile = vr_testing::phoneProfile();
  profile.supportsGyroscope = false;
  makePhone(profile);
  VRCamera& rig = addRig(engine::Color(0.0f, 0.0f, 0.3f, 1.0f));
  const CpuTexture screen = frames(3);
  ASSERT_TRUE(rig.transform().findPath("VRCamera/WarningPlane")->object().activeSelf());
  // Its yellow and black stripes cross the middle of the left eye's picture.
  const PixelRect vp = Camera::pixelRect(rig.cameras[0]->viewport, kWidth, kHeight);
  int yellow = 0, dark = 0;
  for (int x = vp.x + vp.width / 2 - 100; x < vp.x + vp.width / 2 + 100; ++x) {
    const auto c = rgbaAt(screen, x, vp.y + vp.height / 2);
    yellow += c[0] > 200 && c[1] > 150 && c[2] < 80 ? 1 : 0;
    dark += c[0] < 30 && c[1] < 30 && c[2] < 30 ? 1 : 0;
  }
  EXPECT_GT(yellow, 20);
  EXPECT_GT(dark, 20);
}

// Notes the shared material in the late phase: after the eyes started, before they render.
class MaterialProbe final : public engine::ComponentBase<MaterialProbe> {
 public:
  std::vector<const engine::render::Material*>* seen = nullptr;

 protected:
  void onLateUpdate() override { seen->push_back(NewLensCorrection::LensCorrectionMaterial.get()); }
};

TEST_F(RigRenderTest, SharedMaterialIsRebuiltByTheSecondEyeOnceAndAfterAChange) {
  VRCamera& rig = addRig(engine::Color(0.2f, 0.6f, 0.9f, 1.0f));
  std::vector<const engine::render::Material*> seen;
  world().createObject("Probe").addComponent<MaterialProbe>().seen = &seen;
  world().runFrames(3);
  ASSERT_EQ(seen.size(), 3u);
  // Built by the left eye when it started; the right eye, which had recorded 0 and 0, built it
  // anew on its first rendered frame, with the same coefficients; then it stays.
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[1]);
  auto* right = rig.cameras[1]->object().getComponent<NewLensCorrection>();
  EXPECT_EQ(right->initStrengthX, 0.55f);

  right->strengthX = 0.3f;
  world().runFrame();
  auto material = NewLensCorrection::LensCorrectionMaterial;
  EXPECT_NE(material.get(), seen[2]);
  EXPECT_EQ(material->getFloat("_k"), 0.3f);
  EXPECT_EQ(material->getFloat("_kcube"), 0.55f);
  EXPECT_EQ(right->initStrengthX, 0.3f);
  // The left eye's coefficients differ from the new pair only in what it recorded: it keeps
  // drawing with the right eye's material.
  world().runFrame();
  EXPECT_EQ(NewLensCorrection::LensCorrectionMaterial, material);
}

TEST_F(RigRenderTest, LingDistortionMovesALineAsItsFormulaPredicts) {
  // The head must not take an orientation an earlier test left in the library.
  auto library = bindings::NativeLibrary::open(LingPlayerController::lingPlugin);
  ASSERT_TRUE(library);
  library->entryPoint<std::int32_t()>("Ling_UninitSensors")();
  engine::Object* head = world().instantiate(kLingCameraRigResource);
  ASSERT_NE(head, nullptr);
  for (Camera* camera : head->getComponentsInChildren<Camera>()) {
    camera->clearMode = engine::render::ClearMode::SolidColor;
    camera->backgroundColor = engine::Color(0.0f, 0.0f, 0.3f, 1.0f);
  }
  addBar(-0.32f + 2.0f, 5.0f);
  world().runFrame();
  auto* controller = head->getComponentInChildren<LingCameraController>();
  Camera& eye = *controller->lingCamera[0]->object().getComponent<Camera>();
  const PixelRect vp = Camera::pixelRect(eye.viewport, kWidth, kHeight);
  const double centre = vp.x + vp.width / 2.0;
  const double sourceX = eye.worldToScreenPoint({-0.32f + 2.0f, 0.0f, 5.0f}).x;
  const CpuTexture screen = frames(2);

  // Along the middle row the shader maps a pixel d (fraction of the half-width) to the source
  // d (1 + K (d ex)^2) sx, ex the eye's half-width in half-diagonals and sx "_texScale".x.
  const double ex = vp.width / std::hypot(vp.width, vp.height);
  const double sx = 1.0 / (1.0 + 0.3 * ex * ex);
  const double ds = (sourceX - centre) / (vp.width / 2.0);
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (mid * (1.0 + 0.3 * mid * mid * ex * ex) * sx < ds ? lo : hi) = mid;
  }
  const double predicted = centre + lo * vp.width / 2.0;
  const double measured = whiteCentre(screen, vp.y + vp.height / 2, vp.x, vp.x + vp.width);
  std::printf(
      "Ling distortion: a line %.1f px right of the eye's centre shows at %.1f px "
      "(formula %.1f px)\n",
      sourceX - centre, measured - centre, predicted - centre);
  EXPECT_NEAR(measured, predicted, 1.5);
  // The texture scale keeps the middle of the eye's side edges on the source's edges: the
  // rightmost column of the picture still shows the scene, not the black outside.
  EXPECT_FALSE(isBlack(rgbaAt(screen, vp.x + vp.width - 1, vp.y + vp.height / 2)));
}

}  // namespace
