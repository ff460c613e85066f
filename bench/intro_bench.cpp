// The intro's seven baked tracks driving the intro scene, frame by frame, as the phone plays it
// (content/scenes, stepped 90 Hz clock, no tap): the camera's flight, the phone going into the
// headset, the fade and the calibration picture. Rendering is left out (bench/
// logic_only_renderer.h). Each run plays the tracks from their third frame to their end, 9.317 s
// in, and counts the heap allocations of those frames. The first two frames are the scene's
// set-up: in the first the tracks copy their keyframe tables and the phone start runs the
// head-tracking set-up, which creates the sensor bridge; the bridge starts in the second (it
// finds the sensor library's class and makes its object through the Java bridge). The whole
// scene runs beside the tracks (the phone start's delayed calls, the display script), so the
// count is an upper bound on the tracks' own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "bench/logic_only_renderer.h"
#include "content/scenes/build_list.h"
#include "content/scenes/scene_resources.h"
#include "engine/log.h"
#include "engine/world.h"
#include "experience/baked_tracks.h"
#include "sim/simulated_phone.h"
#include "vr/vr_process.h"

namespace {

class Silence final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view) override {}
};

constexpr double kFrameSeconds = 1.0 / 90.0;
// The tracks' 560 keyframes, 1/60 s apart, end 9.317 s after their first frame.
constexpr double kTrackSeconds = 559.0 * 0.016666668;
const int kTrackFrames = static_cast<int>(std::floor(kTrackSeconds / kFrameSeconds));
constexpr int kSetUpFrames = 2;

// The phone with the intro open and its two frames of set-up run.
class IntroPhone {
 public:
  IntroPhone() : phone_(options()) {
    engine::World& world = phone_.world();
    phone_.setFrameRenderer(std::make_unique<bench::LogicOnlyRenderer>(*phone_.gui()));
    world.setScenes(content::buildList());
    content::registerSceneResources(world);
    ok_ = world.openScene(content::kIntroSceneIndex);
    world.runFrames(kSetUpFrames);
    track_ = world.findFirst<Main_Camera_Transform_localPosition>();
  }
  IntroPhone(const IntroPhone&) = delete;
  IntroPhone& operator=(const IntroPhone&) = delete;

  bool ready() const { return ok_ && track_ != nullptr; }
  void frame() { phone_.world().runFrame(); }
  // Where the tracks stand, in keyframes.
  float numFrame() const { return track_->numFrame; }
  bool inIntro() { return phone_.world().activeSceneIndex() == content::kIntroSceneIndex; }

 private:
  // A still head, the GUI overlay run without drawing.
  static sim::SimulatedPhoneOptions options() {
    sim::SimulatedPhoneOptions o;
    o.profile.screenWidth = 1920;
    o.profile.screenHeight = 1080;
    o.profile.dpi = 420.0f;
    o.frameSeconds = kFrameSeconds;
    o.gui = true;
    o.resetProcessState = resetVrProcessState;
    return o;
  }

  sim::SimulatedPhone phone_;
  Main_Camera_Transform_localPosition* track_ = nullptr;
  bool ok_ = false;
};

double& largestAllocationsPerFrame() {
  static double value = -1.0;
  return value;
}

void IntroTracksFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto phone = std::make_unique<IntroPhone>();
    if (!phone->ready()) {
      state.SkipWithError("the intro scene did not open");
      return;
    }
    state.ResumeTiming();
    bench::AllocationWindow window;
    for (int i = kSetUpFrames; i < kTrackFrames; ++i) phone->frame();
    const auto allocations = static_cast<double>(window.count());
    state.PauseTiming();
    if (!phone->inIntro() || phone->numFrame() < 550.0f) {
      state.SkipWithError("the tracks did not play to their end in the intro");
      return;
    }
    const double perFrame = allocations / static_cast<double>(kTrackFrames - kSetUpFrames);
    largestAllocationsPerFrame() = std::max(largestAllocationsPerFrame(), perFrame);
    state.counters["allocations_per_frame"] = perFrame;
    phone.reset();
    state.ResumeTiming();
  }
  // Seconds per frame.
  state.counters["frame"] = benchmark::Counter(
      static_cast<double>(state.iterations() * (kTrackFrames - kSetUpFrames)),
      benchmark::Counter::Flags(benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
}
BENCHMARK(IntroTracksFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::log::addSink(std::make_shared<Silence>());
  if (!bench::runBenchmarks(argc, argv)) return 1;
  if (largestAllocationsPerFrame() >= 0.0)
    bench::printFigure(2, "intro_tracks_allocations", largestAllocationsPerFrame(), "allocations",
                       "<=", "0", "heap allocations per frame of the intro's tracks");
  return 0;
}
