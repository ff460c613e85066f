// One gaze-module pass per frame over a scene with three world canvases (each with a backdrop, a
// button, a toggle and a slider), as the headset runs it: the event system asks the gaze module
// to cast the centre ray, follow the hover, place the pointer and fill the ring.
//
// Figures:
//   GazeRestingOnAButton   the steady state, ring filling and pointer following, with a dwell
//                          time too long to click within the run: allocations per frame (0).
//   GazeDwellCycle         the default 2 s dwell, clicking every 8 s: allocations per frame and
//                          per click (a click hides and later shows the ring, and the engine's
//                          activation of an object allocates its list of components).
//   GazeSweepingCanvases   the head turning back and forth across the three canvases once the
//                          ring and pointer exist on each: allocations per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/standard_input_module.h"
#include "interaction/interaction_pictures.h"
#include "interaction/ui_controls.h"
#include "interaction/vr_input_module.h"

namespace {

using namespace engine;

constexpr float kCanvasDistance = 5.0f;
constexpr float kCanvasScale = 0.01f;
// The canvases stand at these yaws around the head.
constexpr float kCanvasYaws[] = {-40.0f, 0.0f, 40.0f};

struct Scene {
  World world;
  render::Camera* head = nullptr;
  VRInputModule* gaze = nullptr;
  int clicks = 0;

  explicit Scene(float dwellSeconds) : world(std::make_unique<SteppedClock>(1.0 / 60.0)) {
    Object& camera = world.createObject("Head");
    camera.setTag("MainCamera");
    head = &camera.addComponent<render::Camera>();

    Object& es = world.createObject("EventSystem");
    es.addComponent<ui::EventSystem>();
    es.addComponent<ui::StandardInputModule>().setEnabled(false);
    gaze = &es.addComponent<VRInputModule>();
    gaze->timeToLookPress = dwellSeconds;
    gaze->SetProgressBarTexture(ui::Sprite{makeProgressRingPicture()});
    gaze->SetVRpointerTexture(makeGazePointerPicture());

    for (float yaw : kCanvasYaws) {
      Object& menu = world.createObject("Menu " + std::to_string(static_cast<int>(yaw)));
      menu.addComponent<ui::RectTransform>().setSizeDelta({400.0f, 300.0f});
      auto& canvas = menu.addComponent<ui::Canvas>();
      canvas.setRenderMode(ui::RenderMode::WorldSpace);
      canvas.setWorldCamera(head);
      menu.addComponent<ui::GraphicRaycaster>();
      const Quat facing = euler(0.0f, yaw, 0.0f);
      menu.transform().setPosition(facing * Vec3(0.0f, 0.0f, kCanvasDistance));
      menu.transform().setRotation(facing);
      menu.transform().setLocalScale(Vec3(kCanvasScale));
      makeImage(menu, "Backdrop", Vec2(0.0f), {400.0f, 300.0f}, Color(0.1f, 0.1f, 0.15f, 0.9f));
      makeButton(menu, "Button", {0.0f, 0.0f}, {160.0f, 60.0f}, "Go").onClick.addListener([this] { ++clicks; });
      makeToggle(menu, "Toggle", {0.0f, -70.0f}, {200.0f, 40.0f}, "Switch");
      makeSlider(menu, "Slider", {0.0f, 90.0f}, {300.0f, 30.0f});
    }
  }

  void lookAtYaw(float yaw) { head->transform().setRotation(euler(0.0f, yaw, 0.0f)); }
};

void GazeRestingOnAButton(benchmark::State& state) {
  Scene scene(1.0e6f);
  scene.lookAtYaw(0.0f);
  scene.world.runFrames(10);
  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    scene.world.runFrame();
    ++frames;
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(window.count()) / static_cast<double>(frames);
  state.counters["ring_shown"] = scene.gaze->circleProgressBar ? 1.0 : 0.0;
}
BENCHMARK(GazeRestingOnAButton);

void GazeDwellCycle(benchmark::State& state) {
  Scene scene(2.0f);
  scene.lookAtYaw(0.0f);
  // One whole cycle first, so the ring and the pointer exist.
  scene.world.runFrames(10 * 60);
  const int clicksBefore = scene.clicks;
  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    scene.world.runFrame();
    ++frames;
  }
  const int clicks = scene.clicks - clicksBefore;
  state.counters["allocations_per_frame"] =
      static_cast<double>(window.count()) / static_cast<double>(frames);
  state.counters["allocations_per_click"] =
      clicks > 0 ? static_cast<double>(window.count()) / clicks : 0.0;
  state.counters["clicks"] = clicks;
}
BENCHMARK(GazeDwellCycle);

void GazeSweepingCanvases(benchmark::State& state) {
  Scene scene(2.0f);
  // A sweep of 100 degrees back and forth every 4 s crosses all three canvases.
  std::int64_t frame = 0;
  const auto step = [&] {
    const double t = static_cast<double>(frame++) / 60.0;
    scene.lookAtYaw(static_cast<float>(50.0 * std::sin(t * 2.0 * 3.14159265358979 / 4.0)));
    scene.world.runFrame();
  };
  for (int i = 0; i < 8 * 60; ++i) step();
  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    step();
    ++frames;
  }
  state.counters["allocations_per_frame"] =
      static_cast<double>(window.count()) / static_cast<double>(frames);
}
BENCHMARK(GazeSweepingCanvases);

}  // namespace

BENCHMARK_MAIN();
