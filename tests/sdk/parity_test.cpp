// The C API against the toolkit itself: the same viewer on the same screen gives the rig's eye
// viewports, pixels, projections and eye offsets; the distortion mesh puts a picture's points
// where the per-pixel lens shader shows them, by the shader's formula and drawn on the GPU; the
// dwell clicks come on the gaze module's frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/render/cpu_texture.h"
#include "engine/render/graphics_device.h"
#include "engine/render/render_texture.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "interaction/ui_controls.h"
#include "tests/interaction/gaze_fixture.h"
#include "tests/support/graphics_device_or_skip.h"
#include "tests/support/vr_test_support.h"
#include "vr/zarvex_controller.h"
#include "zarvex.h"

namespace {

struct LayoutCase {
  const char* what;
  int width, height;
  float dpi;
  // A profile's name, or none for the custom lens below.
  const char* profile;
  float customLens;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class SdkEyeParity : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SdkEyeParity, ApiGivesTheRigsViewportsProjectionsAndEyeOffsets) {
  const LayoutCase c = GetParam();
  zarvex_viewer viewer{c.customLens, 0.55f, 0.55f};
  if (c.profile) {
    ASSERT_EQ(zarvex_viewer_profile(c.profile, &viewer), ZARVEX_OK);
  }
  const zarvex_screen screen{c.width, c.height, c.dpi};
  zarvex_stereo* stereo = nullptr;
  ASSERT_EQ(zarvex_stereo_create(&viewer, &screen, &stereo), ZARVEX_OK) << zarvex_last_error();

  engine::DeviceProfile profile = vr_testing::phoneProfile();
  profile.screenWidth = c.width;
  profile.screenHeight = c.height;
  profile.dpi = c.dpi;
  vr_testing::Phone phone(profile);
  ASSERT_TRUE(phone.world().prefs()->setFloat(kLensDistancePrefKey, viewer.lens_distance_mm).ok());
  VRCamera& rig = phone.addRig();
  phone.world().runFrames(2);
  ASSERT_EQ(rig.cameras.size(), 2u);

  for (zarvex_eye eye : {ZARVEX_EYE_LEFT, ZARVEX_EYE_RIGHT}) {
    SCOPED_TRACE(eye == ZARVEX_EYE_LEFT ? "left eye" : "right eye");
    const engine::render::Camera& camera = *rig.cameras[static_cast<std::size_t>(eye)];
    zarvex_eye_view view{};
    ASSERT_EQ(zarvex_stereo_eye(stereo, eye, &view), ZARVEX_OK);
    EXPECT_EQ(view.viewport[0], camera.viewport.x);
    EXPECT_EQ(view.viewport[1], camera.viewport.y);
    EXPECT_EQ(view.viewport[2], camera.viewport.width);
    EXPECT_EQ(view.viewport[3], camera.viewport.height);
    const engine::render::PixelRect pixels = camera.pixelRect();
    EXPECT_EQ(view.viewport_px[0], pixels.x);
    EXPECT_EQ(view.viewport_px[1], pixels.y);
    EXPECT_EQ(view.viewport_px[2], pixels.width);
    EXPECT_EQ(view.viewport_px[3], pixels.height);
    const engine::Vec3 offset = camera.transform().localPosition();
    EXPECT_EQ(view.eye_from_head[0], offset.x);
    EXPECT_EQ(view.eye_from_head[1], offset.y);
    EXPECT_EQ(view.eye_from_head[2], offset.z);

    float projection[16];
    ASSERT_EQ(zarvex_stereo_projection(stereo, eye, camera.nearPlane, camera.farPlane, projection),
              ZARVEX_OK);
    const engine::Mat4 expected = camera.projectionMatrix();
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row)
        EXPECT_NEAR(projection[column * 4 + row], expected[column][row],
                    1e-6f * std::max(1.0f, std::abs(expected[column][row])))
            << "column " << column << " row " << row;
  }
  zarvex_stereo_destroy(stereo);
}

INSTANTIATE_TEST_SUITE_P(
    Phones, SdkEyeParity,
    ::testing::Values(LayoutCase{"1920x1080 at 420 dpi, 55 mm", 1920, 1080, 420.0f, "zarvex", 0},
                      LayoutCase{"2560x1440 at 515 dpi, 56 mm", 2560, 1440, 515.0f, "cardboard", 0},
                      LayoutCase{"1280x720 at 320 dpi, 60 mm", 1280, 720, 320.0f, "gearvr", 0},
                      LayoutCase{"full screen profile", 1920, 1080, 420.0f, "fullscreen", 0},
                      LayoutCase{"a 9.7 inch tablet", 2048, 1536, 264.0f, "zarvex", 0},
                      LayoutCase{"custom 80 mm, wider than half", 1920, 1080, 420.0f, nullptr, 80.0f},
                      LayoutCase{"custom 0.5 mm, no viewer", 1920, 1080, 420.0f, nullptr, 0.5f}));

// The lens shader's lookup (content/shaders/lens_correction.shader) in C++, for a viewport of
// w x h pixels: the source uv that destination uv shows.
struct Uv {
  double u, v;
};
Uv shaderLookup(Uv d, double w, double h, double k, double kcube) {
  const double half = 0.5 * std::min(w, h);
  const double px = (d.u - 0.5) * w / half;
  const double py = (d.v - 0.5) * h / half;
  const double r = std::hypot(px, py);
  const double f = 1.0 + k * r * r + kcube * r * r * r;
  return {0.5 + (d.u - 0.5) * f, 0.5 + (d.v - 0.5) * f};
}

// Where the shader shows source point s: the destination on the ray from the centre through s
// whose lookup is s, found by halving (the lookup moves outwards along the ray; a barrel pulls
// the point in, a pincushion pushes it out).
Uv shaderPlacement(Uv s, double w, double h, double k, double kcube) {
  double low = 0.0, high = 4.0;
  const double want = std::hypot(s.u - 0.5, s.v - 0.5);
  for (int i = 0; i < 100; ++i) {
    const double t = 0.5 * (low + high);
    const Uv d{0.5 + t * (s.u - 0.5), 0.5 + t * (s.v - 0.5)};
    const Uv seen = shaderLookup(d, w, h, k, kcube);
    (std::hypot(seen.u - 0.5, seen.v - 0.5) < want ? low : high) = t;
  }
  const double t = 0.5 * (low + high);
  return {0.5 + t * (s.u - 0.5), 0.5 + t * (s.v - 0.5)};
}

// Where the mesh draws source point s: inside the triangle of its grid cell that holds it, the
// place interpolated as the GPU does.
Uv meshPlacement(const zarvex_mesh_data& mesh, uint32_t columns, uint32_t rows, Uv s) {
  const double cu = s.u * columns, cv = s.v * rows;
  const uint32_t i = std::min(static_cast<uint32_t>(cu), columns - 1);
  const uint32_t j = std::min(static_cast<uint32_t>(cv), rows - 1);
  const double a = cu - i, b = cv - j;
  auto at = [&](uint32_t di, uint32_t dj, int c) {
    return static_cast<double>(mesh.vertices[((j + dj) * (columns + 1) + (i + di)) * 4 + c]);
  };
  Uv p{};
  for (int c = 0; c < 2; ++c) {
    const double value = a >= b ? at(0, 0, c) + a * (at(1, 0, c) - at(0, 0, c)) +
                                      b * (at(1, 1, c) - at(1, 0, c))
                                : at(0, 0, c) + b * (at(0, 1, c) - at(0, 0, c)) +
                                      a * (at(1, 1, c) - at(0, 1, c));
    (c == 0 ? p.u : p.v) = (value + 1.0) / 2.0;
  }
  return p;
}

struct MeshCase {
  const char* what;
  const char* profile;
  float k, kcube;
  uint32_t columns, rows;
};
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.what; }

class SdkMeshParity : public ::testing::TestWithParam<MeshCase> {};

TEST_P(SdkMeshParity, MeshPutsEveryProbeWithinHalfAPixelOfTheShader) {
  const MeshCase c = GetParam();
  zarvex_viewer viewer{};
  ASSERT_EQ(zarvex_viewer_profile(c.profile, &viewer), ZARVEX_OK);
  viewer.k = c.k;
  viewer.kcube = c.kcube;
  const zarvex_screen screen{1920, 1080, 420.0f};
  zarvex_stereo* stereo = nullptr;
  ASSERT_EQ(zarvex_stereo_create(&viewer, &screen, &stereo), ZARVEX_OK);
  for (zarvex_eye eye : {ZARVEX_EYE_LEFT, ZARVEX_EYE_RIGHT}) {
    zarvex_eye_view view{};
    ASSERT_EQ(zarvex_stereo_eye(stereo, eye, &view), ZARVEX_OK);
    const double w = view.viewport_px[2], h = view.viewport_px[3];
    zarvex_mesh* mesh = nullptr;
    ASSERT_EQ(zarvex_stereo_distortion_mesh(stereo, eye, c.columns, c.rows, &mesh), ZARVEX_OK);
    zarvex_mesh_data data{};
    ASSERT_EQ(zarvex_mesh_data_get(mesh, &data), ZARVEX_OK);
    // Probes over the whole picture, off the grid's own points, out to its rim.
    double worst = 0.0;
    int seen = 0;
    for (int y = 0; y <= 60; ++y) {
      for (int x = 0; x <= 60; ++x) {
        const Uv s{0.003 + 0.994 * x / 60.0, 0.003 + 0.994 * y / 60.0};
        const Uv byMesh = meshPlacement(data, c.columns, c.rows, s);
        const Uv byShader = shaderPlacement(s, w, h, c.k, c.kcube);
        // A pincushion pushes the picture's rim out of the viewport: no one sees it there.
        if (byShader.u < 0.0 || byShader.u > 1.0 || byShader.v < 0.0 || byShader.v > 1.0) continue;
        ++seen;
        worst = std::max(worst, std::hypot((byMesh.u - byShader.u) * w, (byMesh.v - byShader.v) * h));
      }
    }
    EXPECT_GT(seen, 61 * 61 / 2);
    EXPECT_LT(worst, 0.5) << "pixels, on a " << w << " x " << h << " eye";
    RecordProperty(eye == ZARVEX_EYE_LEFT ? "worst_px_left" : "worst_px_right", std::to_string(worst));
    zarvex_mesh_destroy(mesh);
  }
  zarvex_stereo_destroy(stereo);
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, SdkMeshParity,
    ::testing::Values(MeshCase{"55 mm, rig's coefficients, 40 x 40", "zarvex", 0.55f, 0.55f, 40, 40},
                      MeshCase{"full screen halves, 40 x 40", "fullscreen", 0.55f, 0.55f, 40, 40},
                      MeshCase{"55 mm, strong lens, 64 x 64", "zarvex", 1.2f, 0.8f, 64, 64},
                      MeshCase{"55 mm, mild pincushion, 40 x 40", "zarvex", -0.05f, 0.0f, 40, 40},
                      MeshCase{"60 mm, no correction, 1 x 1", "gearvr", 0.0f, 0.0f, 1, 1}));

// The shader the C API hands out, compiled and drawn on the GPU (EGL with Mesa's llvmpipe) the
// way its header says: a dot of the eye's picture lands where the mesh puts it.
TEST(SdkLensRender, ShaderDrawsAProbeDotWhereTheMeshPutsIt) {
  namespace render = engine::render;
  auto device = testing_support::graphicsDeviceOrSkip();
  if (!device) return;

  zarvex_viewer viewer{};
  ASSERT_EQ(zarvex_viewer_profile("zarvex", &viewer), ZARVEX_OK);
  const zarvex_screen screen{1920, 1080, 420.0f};
  zarvex_stereo* stereo = nullptr;
  ASSERT_EQ(zarvex_stereo_create(&viewer, &screen, &stereo), ZARVEX_OK);
  zarvex_eye_view view{};
  ASSERT_EQ(zarvex_stereo_eye(stereo, ZARVEX_EYE_LEFT, &view), ZARVEX_OK);
  const int w = view.viewport_px[2], h = view.viewport_px[3];
  zarvex_lens_shader api{};
  ASSERT_EQ(zarvex_stereo_lens_shader(stereo, &api), ZARVEX_OK);
  constexpr uint32_t kCells = 40;
  zarvex_mesh* mesh = nullptr;
  ASSERT_EQ(zarvex_stereo_distortion_mesh(stereo, ZARVEX_EYE_LEFT, kCells, kCells, &mesh), ZARVEX_OK);
  zarvex_mesh_data data{};
  ASSERT_EQ(zarvex_mesh_data_get(mesh, &data), ZARVEX_OK);

  auto shader = render::Shader::compile(*device, "sdk lens", api.vertex_source, api.fragment_source);
  ASSERT_TRUE(shader);
  render::ShaderParameters material(*shader);
  ASSERT_TRUE(material.setFloat(api.k_uniform, api.k));
  ASSERT_TRUE(material.setFloat(api.kcube_uniform, api.kcube));
  auto target = render::RenderTexture::create(*device, w, h);
  ASSERT_TRUE(target);
  auto picture = render::CpuTexture::create(w, h);
  ASSERT_TRUE(picture);

  // The centre, along each axis, a diagonal, and out near a corner, where the lens bends most.
  const Uv probes[] = {{0.5, 0.5}, {0.8, 0.5}, {0.5, 0.2}, {0.25, 0.7}, {0.85, 0.85}, {0.1, 0.12}};
  for (const Uv& s : probes) {
    SCOPED_TRACE(testing::Message() << "probe at (" << s.u << ", " << s.v << ")");
    const double cx = s.u * w, cy = s.v * h;
    picture->fill(render::Color(0.0f, 0.0f, 0.0f, 1.0f));
    for (int y = static_cast<int>(cy) - 4; y <= static_cast<int>(cy) + 4; ++y)
      for (int x = static_cast<int>(cx) - 4; x <= static_cast<int>(cx) + 4; ++x)
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= 3.0)
          picture->setTexel(x, y, render::Color(1.0f, 1.0f, 1.0f, 1.0f));
    auto source = render::Texture::create(*device, *picture);
    ASSERT_TRUE(source);
    device->setTarget(*target);
    ASSERT_TRUE(device->setViewport({0, 0, w, h}));
    ASSERT_TRUE(device->clear(render::Color(0.0f, 0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(device->blit(*source, material));
    auto drawn = device->readPixels();
    ASSERT_TRUE(drawn);
    double sum = 0.0, sx = 0.0, sy = 0.0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double light = drawn->texel(x, y).r;
        sum += light;
        sx += light * (x + 0.5);
        sy += light * (y + 0.5);
      }
    }
    ASSERT_GT(sum, 1.0) << "the dot was drawn";
    const Uv byMesh = meshPlacement(data, kCells, kCells, s);
    EXPECT_NEAR(sx / sum, byMesh.u * w, 0.5);
    EXPECT_NEAR(sy / sum, byMesh.v * h, 0.5);
  }
  device->clearTarget();
  EXPECT_TRUE(device->checkErrors("the end of the test"));
  zarvex_mesh_destroy(mesh);
  zarvex_stereo_destroy(stereo);
}

// The gaze module and the C API through one script of gazes, frame by frame on the module's
// stepped 1/64 s clock: two buttons, a plain image that no dwell clicks, and nothing.
class SdkGazeParity : public interaction_testing::GazeTest {};

TEST_F(SdkGazeParity, ApiDwellMatchesTheGazeModuleFrameByFrame) {
  auto& left = makeButton(menu(), "Left", {-100.0f, 0.0f}, {150.0f, 100.0f}, "L");
  auto& right = makeButton(menu(), "Right", {100.0f, 60.0f}, {150.0f, 100.0f}, "R");
  makeImage(menu(), "Plain", {100.0f, -80.0f}, {150.0f, 40.0f}, engine::Color(1.0f, 1.0f, 1.0f, 1.0f));
  std::uint64_t clicked = 0;
  left.onClick.addListener([&] { clicked = 1; });
  right.onClick.addListener([&] { clicked = 2; });

  enum class Look { Left, Right, Plain, Away };
  struct Segment {
    Look look;
    double seconds;
  };
  // Long rests (repeated clicks and the pause after each), moves in mid-dwell and mid-pause,
  // a glance away and back.
  const Segment script[] = {{Look::Left, 9.0},  {Look::Right, 1.2}, {Look::Left, 2.5},
                            {Look::Plain, 0.5}, {Look::Left, 4.0},  {Look::Away, 0.25},
                            {Look::Left, 2.1},  {Look::Right, 8.5}};
  EXPECT_EQ(gaze().timeToLookPress, ZARVEX_GAZE_DEFAULT_DWELL_SECONDS);
  zarvex_gaze* api = nullptr;
  ASSERT_EQ(zarvex_gaze_create(ZARVEX_GAZE_DEFAULT_DWELL_SECONDS, &api), ZARVEX_OK);
  int frames = 0, clicks = 0;
  for (const Segment& segment : script) {
    std::uint64_t target = ZARVEX_GAZE_NO_TARGET;
    switch (segment.look) {
      case Look::Left: lookAt({-100.0f, 0.0f}); target = 1; break;
      case Look::Right: lookAt({100.0f, 60.0f}); target = 2; break;
      case Look::Plain: lookAt({100.0f, -80.0f}); break;
      case Look::Away: lookAway(); break;
    }
    for (int f = 0; f < static_cast<int>(segment.seconds / interaction_testing::kFrame); ++f) {
      clicked = 0;
      frame();
      zarvex_gaze_state state{};
      ASSERT_EQ(zarvex_gaze_update(api, target, static_cast<float>(interaction_testing::kFrame), &state),
                ZARVEX_OK);
      ++frames;
      SCOPED_TRACE(testing::Message() << "frame " << frames);
      engine::ui::Image* ring = gaze().circleProgressBar.get();
      const bool ringShown = ring && ring->object().activeInHierarchy();
      ASSERT_EQ(state.ring_visible != 0, ringShown);
      if (ringShown) {
        ASSERT_FLOAT_EQ(state.fill, ring->fillAmount());
      }
      ASSERT_EQ(state.clicked != 0, clicked != 0);
      if (clicked) {
        EXPECT_EQ(state.clicked_target, clicked);
        ++clicks;
      }
    }
  }
  EXPECT_GE(clicks, 5) << "the script makes clicks to compare";
  zarvex_gaze_destroy(api);
}

}  // namespace
