// The cabin's sound on the main thread: the film's track, the switch's hold sound and two effects
// (the click and the ads sign's chime), placed around a turning head and mixed binaurally on the
// loopback device, one 90 Hz frame's samples per frame. The figures: the frame's cost as a share
// of an 11.1 ms frame, and the heap allocations per frame once the sounds play.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/allocation_counter.h"
#include "bench/figure.h"
#include "bench/run_benchmarks.h"
#include "content/cabin_film.h"
#include "content/scene_sound_folder.h"
#include "engine/audio/audio_clip_decoder.h"
#include "engine/audio/audio_device.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/sound_source.h"
#include "engine/world.h"

namespace {

using namespace engine;

constexpr double kFrameSeconds = 1.0 / 90.0;

struct Figures {
  double sharePercent = -1.0;
  double allocationsPerFrame = -1.0;
};

Figures& figures() {
  static Figures f;
  return f;
}

void CabinSoundFrame(benchmark::State& state) {
  World world(std::make_unique<SteppedClock>(kFrameSeconds));
  auto device = AudioDevice::openLoopback({48000, true});
  if (!device) {
    state.SkipWithError("no loopback device");
    return;
  }
  device->attach(world);
  Object& head = world.createObject("Head");
  head.transform().setLocalPosition({0.0f, 1.6f, 0.0f});
  head.addComponent<AudioListener>();

  const std::string folder = content::kSceneSoundFolder;
  struct Sound {
    const char* name;
    std::shared_ptr<AudioClip> clip;
    Vec3 at;
  };
  const engine::DecodedAudio film = engine::decodeAudio(content::kCabinFilmPath, "film");
  if (!film.clip) {
    state.SkipWithError(("the cabin film's sound: " + film.error).c_str());
    return;
  }
  const Sound sounds[] = {
      {"FilmSpeaker", std::make_shared<AudioClip>(*film.clip), {0.0f, 1.5f, 2.4f}},
      {"Switch", loadAudioClip(folder + "/hold.wav", "hold", true), {2.42f, 1.2f, 1.8f}},
      {"Click", loadAudioClip(folder + "/click.wav", "click"), {2.42f, 1.2f, 1.8f}},
      {"AdsSign", loadAudioClip(folder + "/ads_chime.wav", "chime"), {0.0f, 0.3f, 2.4f}},
  };
  for (const Sound& s : sounds) {
    Object& o = world.createObject(s.name);
    o.transform().setLocalPosition(s.at);
    auto& source = o.addComponent<SoundSource>();
    source.clip = s.clip;
    // The effects repeat, so that every frame mixes all four.
    source.loop = true;
    source.play();
  }
  float yaw = 0.0f;
  auto turn = [&] {
    yaw = yaw >= 359.0f ? 0.0f : yaw + 1.0f;
    head.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
  };
  for (int i = 0; i < 180; ++i) {  // two seconds: past the first loops of every clip
    turn();
    world.runFrame();
  }

  bench::AllocationWindow window;
  std::int64_t frames = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    turn();
    const auto start = std::chrono::steady_clock::now();
    world.runFrame();
    spent += std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(device->frameMix().data());
    ++frames;
  }
  const double perFrame = static_cast<double>(window.count()) / static_cast<double>(frames);
  const double ms = std::chrono::duration<double, std::milli>(spent).count() / frames;
  state.counters["allocations_per_frame"] = perFrame;
  state.counters["ms_per_frame"] = ms;
  state.counters["hrtf"] = device->hrtfEnabled() ? 1.0 : 0.0;
  // The worst of the runs is the figure.
  figures().allocationsPerFrame = std::max(figures().allocationsPerFrame, perFrame);
  figures().sharePercent = std::max(figures().sharePercent, 100.0 * ms / (kFrameSeconds * 1000.0));
  device->detach();
}
BENCHMARK(CabinSoundFrame);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::runBenchmarks(argc, argv)) return 1;
  if (figures().sharePercent >= 0.0) {
    bench::printFigure(
        1, "audio_mix_percent", figures().sharePercent, "percent", "<=", "2",
        "mixing a cabin frame's sound (film, hold sound, two effects; HRTF), share of 11.1 ms");
    bench::printFigure(2, "audio_mix_allocations", figures().allocationsPerFrame, "allocations",
                       "<=", "0", "heap allocations per frame of the cabin's sound mix");
  }
  return 0;
}
