// One head-tracker update through the C API against the rig's own, side by side in one run: a
// 60 Hz frame's IMU samples (200 Hz, so 3 or 4) taken and the frame's pose asked for. The API's
// update is zarvex_tracker_add_imu_samples with the frame's samples, then
// zarvex_tracker_head_rotation; the rig's the same work as the phone does it: the sensor
// library's fusion (sim/orientation_filter.h) taking the samples, the device's reading of the
// newest, the library's head matrix, VRCamera::applyHeadMatrix and the rest of the rig's frame
// (its scheduled drift estimate, its mean acceleration), then the head pivot's rotation in the
// scene. Each iteration times a block of frames of each, one after the other (which goes first
// alternates); the figure is the median of the iterations' ratios, API / rig (at most 1.1), with
// the API's heap allocations per update.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <span>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "engine/log.h"
#include "engine/world.h"
#include "sdk/zarvex.h"
#include "sim/head_axes.h"
#include "sim/head_trajectory.h"
#include "sim/imu_sensor_source.h"
#include "sim/imu_synthesis.h"
#include "sim/orientation_filter.h"
#include "vr/rig_resources.h"
#include "vr/vr_camera.h"
#include "vr/vr_process.h"

namespace {

constexpr int kBlock = 600;
constexpr double kSampleSeconds = 1.0 / 200.0;
constexpr double kFrameSeconds = 1.0 / 60.0;

// Ten seconds of a head looking around, replayed lap after lap on a clock that keeps going.
class Motion {
 public:
  Motion() {
    auto trajectory = sim::HeadTrajectory::fromKeyframes(
        {{0.0, 0, 0, 0}, {3.0, 60, 10, 5}, {6.0, -20, -10, 0}, {10.0, 0, 0, 0}});
    samples_ = sim::synthesizeRecording(*trajectory, sim::ImuSynthesisSettings{}, 10.0).samples;
  }
  // Sample `n` of the endless replay.
  sim::ImuSample at(std::size_t n) const {
    sim::ImuSample s = samples_[n % samples_.size()];
    s.time = static_cast<double>(n) * kSampleSeconds;
    return s;
  }

 private:
  std::vector<sim::ImuSample> samples_;
};

// The rig on a world of its own; only its head update is driven here.
class Rig {
 public:
  Rig() {
    resetVrProcessState();
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(1.0 / 60.0),
                                             engine::DeviceProfile{});
    registerRigResources(*world_);
    engine::LogCapture quiet;  // no sensor library on this phone: its frames say so
    rig_ = world_->instantiate(kVRCameraRigResource)->getComponent<VRCamera>();
    world_->runFrames(2);
  }
  ~Rig() {
    world_.reset();
    resetVrProcessState();
  }
  using Sample = sim::ImuSample;
  static Sample convert(const sim::ImuSample& s) { return s; }
  void update(std::span<const Sample> samples, double frameTime) {
    const sim::SensorAxes axes = sim::SensorAxes::PhoneLandscapeLeft;
    for (const sim::ImuSample& s : samples)
      fusion_.update(s.time, sim::headFromSensor(axes, glm::dvec3(s.gyro)),
                     sim::headFromSensor(axes, glm::dvec3(s.accel)));
    const engine::SensorReading reading = sim::ImuSensorSource::readingFrom(samples.back(), axes);
    float m[16];
    sim::rotationMatrixRowMajor(fusion_.orientation(), m);
    // The frame's scheduled drift estimate and the end of its head update, as the phone runs them.
    if (frameTime >= biasDue_) {
      biasDue_ += RigHeadTracker::kGyroBiasRecalculateInterval;
      rig_->RecalculateGyroBias();
    }
    const auto dt = static_cast<float>(kFrameSeconds);
    rig_->applyHeadMatrix(std::span<const float, 16>(m), reading.acceleration, dt, frameTime);
    rig_->followAcceleration(reading.acceleration, dt);
    // The pose query: the head pivot's rotation in the scene, the rig root's recentring on it.
    const engine::Quat pose = rig_->vrCameraLocal->rotation();
    benchmark::DoNotOptimize(pose);
  }

 private:
  std::unique_ptr<engine::World> world_;
  VRCamera* rig_ = nullptr;
  sim::OrientationFilter fusion_;
  double biasDue_ = RigHeadTracker::kGyroBiasRecalculateDelay;
};

class Api {
 public:
  Api() {
    zarvex_tracker_settings settings;
    zarvex_tracker_settings_default(&settings);
    zarvex_tracker_create(&settings, &tracker_);
  }
  ~Api() { zarvex_tracker_destroy(tracker_); }
  using Sample = zarvex_imu_sample;
  static Sample convert(const sim::ImuSample& s) {
    return {s.time,
            {s.gyro.x, s.gyro.y, s.gyro.z},
            {s.accel.x, s.accel.y, s.accel.z},
            {s.mag.x, s.mag.y, s.mag.z}};
  }
  void update(std::span<const Sample> samples, double frameTime) {
    zarvex_tracker_add_imu_samples(tracker_, samples.data(), static_cast<uint32_t>(samples.size()));
    zarvex_head_pose pose;
    zarvex_tracker_head_rotation(tracker_, frameTime, &pose);
    benchmark::DoNotOptimize(pose);
  }

 private:
  zarvex_tracker* tracker_ = nullptr;
};

struct Figures {
  double apiNs = 0.0, rigNs = 0.0, ratio = -1.0, apiAllocations = -1.0;
};
Figures& figures() {
  static Figures f;
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void TrackerUpdateApiAgainstRig(benchmark::State& state) {
  const Motion motion;
  Rig rig;
  Api api;
  std::size_t apiFrame = 0, apiSample = 0, rigFrame = 0, rigSample = 0;
  std::vector<double> apiTimes, rigTimes, ratios;
  std::uint64_t apiAllocations = 0, apiUpdates = 0, allocations = 0;
  for (auto _ : state) {
    // A block of frames in the tracker's own form, made before the clock starts: each frame's
    // time and its samples (those after the last frame's time, up to its own).
    const auto timeBlock = [&](auto& tracker, std::size_t& frame, std::size_t& sample) {
      using Sample = typename std::remove_reference_t<decltype(tracker)>::Sample;
      std::vector<Sample> samples;
      std::vector<std::size_t> ends;
      std::vector<double> times;
      for (int i = 0; i < kBlock; ++i) {
        times.push_back(static_cast<double>(++frame) * kFrameSeconds);
        while (!(motion.at(sample).time > times.back()))
          samples.push_back(tracker.convert(motion.at(sample++)));
        ends.push_back(samples.size());
      }
      bench::AllocationWindow window;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0, begin = 0; i < kBlock; begin = static_cast<int>(ends[i++]))
        tracker.update(std::span<const Sample>(samples.data() + begin, ends[i] - begin), times[i]);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      allocations = window.count();
      return std::chrono::duration<double, std::nano>(elapsed).count() / kBlock;
    };
    // Which goes first alternates, so neither always runs on the caches the other left.
    const auto runApi = [&] {
      apiTimes.push_back(timeBlock(api, apiFrame, apiSample));
      apiAllocations += allocations;
      apiUpdates += kBlock;
    };
    const auto runRig = [&] { rigTimes.push_back(timeBlock(rig, rigFrame, rigSample)); };
    if (apiTimes.size() % 2 == 0) {
      runApi();
      runRig();
    } else {
      runRig();
      runApi();
    }
    ratios.push_back(apiTimes.back() / rigTimes.back());
  }
  Figures& f = figures();
  f.apiNs = median(apiTimes);
  f.rigNs = median(rigTimes);
  // The two of one iteration ran side by side, under the same load.
  f.ratio = median(ratios);
  f.apiAllocations = static_cast<double>(apiAllocations) / static_cast<double>(apiUpdates);
  state.counters["api_ns"] = f.apiNs;
  state.counters["rig_ns"] = f.rigNs;
  state.counters["ratio"] = f.ratio;
}
BENCHMARK(TrackerUpdateApiAgainstRig)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runBenchmarks(argc, argv)) return 1;
  const Figures& f = figures();
  if (f.ratio < 0.0) return 0;
  std::printf("\nOne head-tracker update (a 60 Hz frame's 200 Hz samples, then the pose): "
              "API %.1f ns, rig %.1f ns (medians of %d-frame blocks, alternating)\n",
              f.apiNs, f.rigNs, kBlock);
  bench::printFigure(12, "sdk_tracker_update_ratio", f.ratio, "ratio", "<=", "1.1",
                     "head-tracker update and pose through the C API / the rig's own");
  bench::printFigure(2, "sdk_tracker_update_allocations", f.apiAllocations, "allocations", "<=",
                     "0", "heap allocations per head-tracker update through the C API");
  return 0;
}
