#pragma once
// The simulated phone the scene tests run the content on (sim/simulated_phone.h): a world on a
// stepped 60 Hz clock with its data in a temporary folder, the Java bridge with the phone's
// Android classes, a sensor library that answers the head orientation the test sets, the build
// list and the resources of content/scenes, and optionally the renderer with the GUI overlay.
// The process-wide rig state is reset on both ends.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "content/scenes/build_list.h"
#include "content/scenes/content_options.h"
#include "content/scenes/scene_resources.h"
#include "engine/math.h"
#include "engine/render/camera.h"
#include "engine/render/graphics_device.h"
#include "engine/world.h"
#include "sim/simulated_phone.h"
#include "tests/support/vr_test_support.h"
#include "vr/vr_process.h"

namespace experience_testing {

inline engine::DeviceProfile testPhone(int width = 1920, int height = 1080) {
  engine::DeviceProfile profile;
  profile.screenWidth = width;
  profile.screenHeight = height;
  profile.dpi = 420.0f;
  return profile;
}

class ExperiencePhone {
 public:
  explicit ExperiencePhone(content::ContentOptions options = {},
                           engine::DeviceProfile profile = testPhone(),
                           engine::render::GraphicsDevice* device = nullptr)
      : phone_(phoneOptions(profile, device)),
        library_(vr_testing::registerScriptedSensorLibrary(phone_.bridge())) {
    phone_.world().setScenes(content::buildList(options));
    content::registerSceneResources(phone_.world(), options);
  }
  ExperiencePhone(const ExperiencePhone&) = delete;
  ExperiencePhone& operator=(const ExperiencePhone&) = delete;

  engine::World& world() { return phone_.world(); }
  engine::render::Renderer* renderer() { return phone_.renderer(); }
  vr_testing::ScriptedSensorLibrary& library() { return *library_; }
  engine::ScriptedInputSource& input() { return *world().input().scriptedSource(); }

  void open(int buildIndex) { ASSERT_TRUE(world().openScene(buildIndex)); }
  void runFrames(int count) { world().runFrames(count); }
  void runSeconds(double seconds) { runFrames(static_cast<int>(std::lround(seconds * 60.0))); }
  // Runs frame by frame until `done` holds, at most `maxFrames`; answers the frames run.
  template <class Done>
  int runUntil(Done done, int maxFrames) {
    int frames = 0;
    while (!done() && frames < maxFrames) {
      runFrames(1);
      ++frames;
    }
    return frames;
  }
  // A tap: the primary touch down in one frame and up in the next.
  void tap() {
    input().touchDown(0, {100.0f, 100.0f});
    runFrames(1);
    input().touchUp(0);
  }

  // Turns the head so that the main camera (an eye, beside the head's centre) looks straight at
  // `point`, taking the rig's own turn into account. The rig writes the pose in the late phase,
  // so what the eye looks at changes with the next frame.
  void lookAt(engine::Vec3 point) {
    const engine::render::Camera* eye = engine::render::Camera::main(world());
    ASSERT_NE(eye, nullptr);
    engine::Transform& pivot = *eye->transform().parent();
    const float rootYaw = pivot.parent() ? pivot.parent()->eulerAngles().y : 0.0f;
    const engine::Vec3 offset = eye->transform().localPosition();
    float yaw = 0.0f;
    float pitch = 0.0f;
    for (int i = 0; i < 12; ++i) {
      const engine::Vec3 from =
          pivot.position() + engine::euler(0.0f, rootYaw + yaw, 0.0f) * offset;
      const engine::Vec3 d = point - from;
      yaw = std::atan2(d.x, d.z) * engine::kRadToDeg - rootYaw;
      pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * engine::kRadToDeg;
    }
    library_->setHead(pitch, yaw, 0.0f);
  }
  void lookAhead() { library_->setHead(0.0f, 0.0f, 0.0f); }

 private:
  static sim::SimulatedPhoneOptions phoneOptions(const engine::DeviceProfile& profile,
                                                 engine::render::GraphicsDevice* device) {
    sim::SimulatedPhoneOptions o;
    o.profile = profile;
    o.sensors = sim::PhoneSensorKind::Scripted;
    o.device = device;
    o.resetProcessState = resetVrProcessState;
    return o;
  }

  sim::SimulatedPhone phone_;
  std::shared_ptr<vr_testing::ScriptedSensorLibrary> library_;
};

}  // namespace experience_testing
