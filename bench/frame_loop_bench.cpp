// The frame loop's own bookkeeping for a steady scene: per-frame and late hooks, repeating
// delayed calls, routines waiting on frames, seconds and conditions. It must allocate nothing per
// frame; the benchmark prints the allocations per frame next to the time per frame.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "engine/world.h"

namespace {

using namespace engine;

class Busy final : public ComponentBase<Busy> {
 public:
  float accumulated = 0.0f;
  int calls = 0;
  bool flip = false;

  void Recalculate() { ++calls; }
  std::span<const NamedOperation> operations() const override {
    static constexpr NamedOperation table[] = {operation<&Busy::Recalculate>("Recalculate")};
    return table;
  }

 protected:
  void onStart() override {
    callRepeating("Recalculate", 0.1, 0.2);
    (void)startRoutine(everyFrame());
    (void)startRoutine(everyHalfSecond());
    (void)startRoutine(onFlip());
  }
  void onUpdate() override { accumulated += world().time().deltaTime(); }
  void onLateUpdate() override { flip = !flip; }

 private:
  Routine everyFrame() {
    for (;;) co_await waitFrame();
  }
  Routine everyHalfSecond() {
    for (;;) co_await waitSeconds(0.5);
  }
  Routine onFlip() {
    for (;;) {
      co_await waitUntil([this] { return flip; });
      co_await waitEndOfFrame();
    }
  }
};

double& largestAllocationsPerFrame() {
  static double value = -1.0;
  return value;
}

void SteadySceneFrame(benchmark::State& state) {
  World world(std::make_unique<SteppedClock>(1.0 / 90.0));
  for (int i = 0; i < state.range(0); ++i) {
    Object& o = world.createObject("busy " + std::to_string(i));
    o.addChild("child").addComponent<Busy>();
    o.addComponent<Busy>();
  }
  world.runFrames(120);  // past every component's first frame and the first repeating calls

  bench::AllocationWindow window;
  std::int64_t frames = 0;
  for (auto _ : state) {
    world.runFrame();
    ++frames;
  }
  const double perFrame = static_cast<double>(window.count()) / static_cast<double>(frames);
  state.counters["allocations_per_frame"] = perFrame;
  // The most of any run is the figure.
  largestAllocationsPerFrame() = std::max(largestAllocationsPerFrame(), perFrame);
  state.counters["components"] = static_cast<double>(2 * state.range(0));
}
BENCHMARK(SteadySceneFrame)->Arg(10)->Arg(100);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runBenchmarks(argc, argv)) return 1;
  if (largestAllocationsPerFrame() >= 0.0)
    bench::printFigure(2, "frame_loop_allocations", largestAllocationsPerFrame(), "allocations",
                       "<=", "0", "heap allocations per frame of the frame loop's own bookkeeping");
  return 0;
}
