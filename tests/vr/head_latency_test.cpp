// The head pose the rig writes in a frame's late phase is the pose that same frame renders: the
// view matrix each eye camera is drawn with, read from inside the Render phase, against the
// pivot the late phase has just turned. The head turns a different amount every frame, so a
// picture one frame behind would match the previous frame's pose instead.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"
#include "engine/render/camera.h"
#include "engine/render/graphics_device.h"
#include "engine/render/renderer.h"
#include "tests/support/graphics_device_or_skip.h"
#include "tests/support/vr_test_support.h"

namespace {

using engine::render::Camera;

float largestDifference(const engine::Mat4& a, const engine::Mat4& b) {
  float largest = 0.0f;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) largest = std::max(largest, std::abs(a[c][r] - b[c][r]));
  return largest;
}

// How many frames behind the pose the picture of frame `frame` shows: the k for which the
// rendered view equals the view the late phase left k frames before; none when it matches none.
std::optional<int> framesBehind(const std::vector<engine::Mat4>& rendered,
                                const std::vector<engine::Mat4>& written, std::size_t frame) {
  for (std::size_t k = 0; k <= frame; ++k)
    if (largestDifference(rendered[frame], written[frame - k]) < 1e-5f) return static_cast<int>(k);
  return std::nullopt;
}

TEST(HeadLatency, EachFrameRendersThePoseItsLatePhaseWrote) {
  engine::LogCapture quiet;
  auto device = testing_support::graphicsDeviceOrSkip();
  if (!device) return;
  {
    engine::render::Renderer renderer(*device);
    vr_testing::Phone phone;
    phone.world().setRenderer(&renderer);
    phone.world().services().attach(renderer);
    VRCamera& rig = phone.addRig([](VRCamera& r) { r.useLensCorrection(false); });
    phone.world().runFrames(30);  // past the recentring and the first scheduled calls
    ASSERT_GE(rig.cameras.size(), 2u);

    std::map<const Camera*, engine::Mat4> drawnWith;
    engine::render::DrawerConnection probe = renderer.addCameraDrawer(
        [&](const engine::render::CameraView& view) {
          drawnWith[&view.camera] = view.worldToCamera;
        });

    constexpr int kFrames = 12;
    std::map<const Camera*, std::vector<engine::Mat4>> rendered, written;
    std::vector<float> pivotYaw;
    for (int i = 0; i < kFrames; ++i) {
      // A new head yaw for the late phase of this frame to read, 3 degrees further each frame.
      phone.library().setHead(5.0f, 3.0f * static_cast<float>(i + 1), 0.0f);
      drawnWith.clear();
      phone.world().runFrame();
      pivotYaw.push_back(vr_testing::headWorldYaw(rig));
      for (const auto& eye : rig.cameras) {
        ASSERT_TRUE(eye);
        const Camera* camera = &*eye;
        ASSERT_EQ(drawnWith.count(camera), 1u) << "eye not drawn in frame " << i;
        rendered[camera].push_back(drawnWith[camera]);
        written[camera].push_back(camera->worldToCameraMatrix());
      }
    }

    // The head did turn every frame, so a stale picture could not pass for a fresh one.
    for (int i = 1; i < kFrames; ++i)
      EXPECT_NEAR(vr_testing::signedDegrees(pivotYaw[i] - pivotYaw[i - 1]), 3.0f, 0.01f);
    for (const auto& [camera, views] : rendered)
      for (std::size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(framesBehind(views, written[camera], i), 0) << "frame " << i;
  }
  EXPECT_TRUE(device->checkErrors("the end of the test"));
}

}  // namespace
