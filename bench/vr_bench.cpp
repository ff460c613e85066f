// The rig's per-frame head update on the simulated phone, in both modes: with a gyroscope (the
// sensor library's head matrix, yaw integration, bias ring, compass pull) and without (the
// accelerometer and compass fallback). Each prints its time as a share of an 11.1 ms frame (a
// 90 Hz display) and its heap allocations per update. The rig's own work allocates nothing; in
// gyroscope mode the bridge's answer is a fresh Java float[] per call, as a real JNI call makes,
// so the full update is measured beside the rig's part with the matrix already in hand.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "engine/log.h"
#include "engine/world.h"
#include "sim/head_trajectory.h"
#include "sim/imu_synthesis.h"
#include "sim/simulated_phone.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"

namespace {

constexpr double kFrameSeconds = 0.0111;

// A phone in a viewer with the rig running, its head turning slowly.
class RunningRig {
 public:
  explicit RunningRig(bool gyroscope) : phone_(options(gyroscope)) {
    registerRigResources(world());
    engine::LogCapture quiet;  // the first frame's update waits for the bridge, with an error
    rig_ = world().instantiate(kVRCameraRigResource)->getComponent<VRCamera>();
    rig_->useCompassForAntiDrift = true;
    world().runFrames(7 * 90);  // into the turn, past the warm-up of every scheduled call
  }

  VRCamera& rig() { return *rig_; }
  engine::World& world() { return phone_.world(); }

 private:
  // The rig reads the stored lens distance from the phone's data folder, an empty one of its own.
  static sim::SimulatedPhoneOptions options(bool gyroscope) {
    sim::SimulatedPhoneOptions o;
    o.profile.screenWidth = 1920;
    o.profile.screenHeight = 1080;
    o.profile.dpi = 420.0f;
    o.profile.supportsGyroscope = gyroscope;
    o.frameSeconds = kFrameSeconds;
    auto trajectory = sim::HeadTrajectory::fromKeyframes(
        {{0.0, 0, 0, 0}, {5.0, 90, 10, 5}, {10.0, 30, -15, 0}, {600.0, 30, -15, 0}});
    o.motion = std::make_unique<sim::SynthesizedImuStream>(*trajectory, sim::ImuSynthesisSettings{});
    o.resetProcessState = resetVrProcessState;
    return o;
  }

  sim::SimulatedPhone phone_;
  VRCamera* rig_ = nullptr;
};

struct Figure {
  double nanosecondsPerUpdate = 0.0;
  double allocationsPerUpdate = 0.0;
};
std::map<std::string, Figure>& figures() {
  static std::map<std::string, Figure> all;
  return all;
}

// Times the loop itself, so the summary can state the share of a frame; the last (longest) run
// of each benchmark is the one kept.
template <class F>
void measure(benchmark::State& state, const char* name, F&& update) {
  bench::AllocationWindow window;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) update();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto allocations = static_cast<double>(window.count());
  const double n = static_cast<double>(state.iterations());
  Figure& figure = figures()[name];
  figure.nanosecondsPerUpdate = std::chrono::duration<double, std::nano>(elapsed).count() / n;
  figure.allocationsPerUpdate = allocations / n;
  state.counters["allocs_per_update"] = figure.allocationsPerUpdate;
}

void HeadUpdateGyroscope(benchmark::State& state) {
  RunningRig phone(true);
  measure(state, "gyroscope, through the bridge", [&] {
    phone.rig().updateHead();
    benchmark::DoNotOptimize(phone.rig().rotationY);
  });
}
BENCHMARK(HeadUpdateGyroscope);

void HeadUpdateGyroscopeMatrixInHand(benchmark::State& state) {
  RunningRig phone(true);
  const engine::Quat head = engine::euler(10.0f, 60.0f, 5.0f);
  // The library's frame is the scene's with z mirrored.
  const glm::mat4 r = glm::mat4_cast(engine::quatXYZW(-head.x, -head.y, head.z, head.w));
  std::array<float, 16> m{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) m[static_cast<std::size_t>(4 * row + col)] = r[col][row];
  const float dt = phone.world().time().deltaTime();
  const double now = phone.world().time().realtimeSinceStartup();
  const engine::Vec3 a = phone.world().device().acceleration();
  measure(state, "gyroscope, the rig's part", [&] {
    phone.rig().applyHeadMatrix(m, a, dt, now);
    benchmark::DoNotOptimize(phone.rig().rotationY);
  });
}
BENCHMARK(HeadUpdateGyroscopeMatrixInHand);

void HeadUpdateFallback(benchmark::State& state) {
  RunningRig phone(false);
  measure(state, "fallback (no gyroscope)", [&] {
    phone.rig().updateHead();
    benchmark::DoNotOptimize(phone.rig().rotation);
  });
}
BENCHMARK(HeadUpdateFallback);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runBenchmarks(argc, argv)) return 1;
  std::printf("\nThe rig's head update per frame, as a share of an 11.1 ms frame (90 Hz):\n");
  for (const auto& [name, figure] : figures())
    std::printf("  %-32s %8.1f ns = %.4f %% of a frame, %.2f allocations per update\n",
                name.c_str(), figure.nanosecondsPerUpdate,
                100.0 * figure.nanosecondsPerUpdate * 1e-9 / kFrameSeconds,
                figure.allocationsPerUpdate);
  const auto allocations = [](const char* name) {
    auto found = figures().find(name);
    return found == figures().end() ? -1.0 : found->second.allocationsPerUpdate;
  };
  if (const double a = allocations("gyroscope, the rig's part"); a >= 0.0)
    bench::printFigure(2, "rig_head_update_allocations", a, "allocations", "<=", "0",
                       "heap allocations per head update of the rig (gyroscope)");
  if (const double a = allocations("fallback (no gyroscope)"); a >= 0.0)
    bench::printFigure(2, "rig_fallback_update_allocations", a, "allocations", "<=", "0",
                       "heap allocations per head update of the rig (no gyroscope)");
  if (const double a = allocations("gyroscope, through the bridge"); a >= 0.0)
    bench::printFigure(2, "rig_bridge_update_allocations", a, "allocations", "record", "-",
                       "the same through the Java bridge (its float[] answer)");
  return 0;
}
