// Ray-casting a world-space canvas of 200 elements through the screen centre once per frame, as
// the gaze does: the steady state must allocate nothing. Prints the allocations per cast (and
// per frame) next to the time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "engine/ui/base_input_module.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic_raycaster.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace {

using namespace engine;
using namespace engine::ui;

// Each pass casts the centre ray into the module's result cache and follows the hover, as a
// gaze module does.
class CentreLook final : public ComponentBase<CentreLook, BaseInputModule> {
 public:
  // Size of the result list in the latest pass; the frame benchmark reports it after its loop as
  // hits_per_cast.
  int hits = 0;
  void process() override {
    // Made on the first pass and reused from then on, so the later passes measured by the
    // benchmark don't pay for it.
    if (!look_) look_ = std::make_shared<PointerEventData>(*eventSystem());
    look_->reset();
    look_->position = Vec2(world().device().screenWidth() / 2, world().device().screenHeight() / 2);
    eventSystem()->raycastAll(*look_, raycastResultCache());
    // The count and the first hit have to be taken before the cache is cleared below. Clearing a
    // vector keeps its capacity, so the next cast can fill it without growing it again.
    hits = static_cast<int>(raycastResultCache().size());
    look_->pointerCurrentRaycast = findFirstRaycast(raycastResultCache());
    raycastResultCache().clear();
    handlePointerExitAndEnter(*look_, look_->pointerCurrentRaycast.object.get());
  }

 private:
  std::shared_ptr<PointerEventData> look_;
};

struct Scene {
  World world;
  EventSystem* system = nullptr;
  CentreLook* look = nullptr;

  explicit Scene(int elements) : world(std::make_unique<SteppedClock>(1.0 / 60.0)) {
    // The camera comes first because the canvas looks it up with findFirst further down.
    world.createObject("Camera").addComponent<render::Camera>();
    Object& es = world.createObject("EventSystem");
    system = &es.addComponent<EventSystem>();
    look = &es.addComponent<CentreLook>();
    Object& menu = world.createObject("Menu");
    menu.transform().setPosition({0.0f, 0.0f, 5.0f});
    // At this scale the 400 by 300 canvas measures 4 by 3 world units, at z = 5.
    menu.transform().setLocalScale(Vec3(0.01f));
    Canvas& canvas = menu.addComponent<Canvas>();
    canvas.setRenderMode(RenderMode::WorldSpace);
    canvas.setWorldCamera(world.findFirst<render::Camera>());
    canvas.rectTransform()->setSizeDelta({400.0f, 300.0f});
    menu.addComponent<GraphicRaycaster>();
    // A grid of panels, each with a button; the centre column lies under the gaze.
    for (int i = 0; i < elements / 2; ++i) {
      // Each round adds two images, a panel and its button, so 200 elements make 100 rounds; an
      // odd count loses one.
      Object& panel = menu.addChild("Panel " + std::to_string(i));
      // Ten columns 40 apart, rows 30 apart: i = 37 is column 7, row 3, which gives x = 80 and y =
      // -45. The panels are 300 high, so those of one column overlap and a single cast can hit
      // several.
      const float x = static_cast<float>(i % 10) * 40.0f - 200.0f;
      const float y = static_cast<float>(i / 10) * 30.0f - 135.0f;
      panel.addComponent<RectTransform>().setRectangle({x, y}, {38.0f, 300.0f});
      panel.addComponent<Image>();
      Object& button = panel.addChild("Button");
      button.addComponent<RectTransform>().setRectangle({0.0f, 0.0f}, {30.0f, 20.0f});
      button.addComponent<Image>();
    }
  }
};

// The last run's figure, printed once every benchmark has run.
double& lastGazePassAllocations() {
  // A negative value means the frame benchmark has not run, which main checks before printing.
  static double value = -1.0;
  return value;
}

void RaycastWorldCanvasPerFrame(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  // These frames create the event data and let the result cache grow before the allocation window
  // opens, so the count covers the steady state.
  scene.world.runFrames(10);
  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    scene.world.runFrame();
    ++frames;
  }
  // Counts whatever the whole world frame allocates, not just the ray cast.
  const double perFrame = static_cast<double>(window.count()) / static_cast<double>(frames);
  state.counters["allocations_per_frame"] = perFrame;
  state.counters["hits_per_cast"] = scene.look->hits;
  lastGazePassAllocations() = perFrame;
}
BENCHMARK(RaycastWorldCanvasPerFrame)->Arg(200);

// Casts directly through the event system without running frames, which separates the cost of the
// cast from the rest of the frame.
void RaycastAllThroughTheCentre(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  PointerEventData data(*scene.system);
  data.position = Vec2(scene.world.device().screenWidth() / 2, scene.world.device().screenHeight() / 2);
  std::vector<RaycastResult> results;
  // One cast outside the window gives the result vector its capacity, which the measured casts
  // then reuse.
  scene.system->raycastAll(data, results);
  bench::AllocationWindow window;
  std::int64_t casts = 0;
  for (auto _ : state) {
    scene.system->raycastAll(data, results);
    benchmark::DoNotOptimize(results.data());
    ++casts;
  }
  state.counters["allocations_per_cast"] =
      static_cast<double>(window.count()) / static_cast<double>(casts);
  state.counters["hits_per_cast"] = static_cast<double>(results.size());
}
BENCHMARK(RaycastAllThroughTheCentre)->Arg(200);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runBenchmarks(argc, argv)) return 1;
  if (lastGazePassAllocations() >= 0.0)
    bench::printFigure(2, "gaze_pass_allocations", lastGazePassAllocations(), "allocations", "<=",
                       "0", "heap allocations per frame of a gaze-style ray cast into a canvas");
  return 0;
}
