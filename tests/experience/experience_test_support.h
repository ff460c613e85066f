#pragma once
// What the component tests share: a world on a stepped clock whose first scene is built by the
// test, so every setting is in place before the components' hooks run, as in a real scene.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/device.h"
#include "engine/scene_list.h"
#include "engine/time.h"
#include "engine/world.h"

namespace experience_testing {

// 1/64 s: frame times and sums of them are exact in binary, so "after 2 s of gaze" is a frame.
inline constexpr double kExactFrame = 1.0 / 64.0;

class SceneWorld {
 public:
  // Scene 0 is built by `build`; `emptyScenesAfter` empty scenes follow it in build order.
  explicit SceneWorld(std::function<void(engine::World&)> build, int emptyScenesAfter = 0,
                      double frameSeconds = kExactFrame, engine::DeviceProfile profile = {}) {
    auto clock = std::make_unique<engine::SteppedClock>(frameSeconds);
    clock_ = clock.get();
    world_ = std::make_unique<engine::World>(std::move(clock), std::move(profile));
    engine::SceneList scenes;
    scenes.add("test", std::move(build));
    for (int i = 0; i < emptyScenesAfter; ++i)
      scenes.add("empty" + std::to_string(i + 1), [](engine::World&) {});
    world_->setScenes(std::move(scenes));
    EXPECT_TRUE(world_->openScene(0));
  }

  engine::World& world() { return *world_; }
  engine::SteppedClock& clock() { return *clock_; }
  void runFrames(int count) { world_->runFrames(count); }
  void runSeconds(double seconds) {
    world_->runFrames(static_cast<int>(seconds / clock_->frameSeconds() + 0.5));
  }

 private:
  engine::SteppedClock* clock_ = nullptr;
  std::unique_ptr<engine::World> world_;
};

}  // namespace experience_testing
