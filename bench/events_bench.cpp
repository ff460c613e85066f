// Usage events through the real path: queued, written as batch files, uploaded to the
// in-process reference service over HTTPS and stored there. Prints events per second, and a
// cache pass (write the batch files, then upload them from the folder) as a ratio to writing
// the same batch texts to a plain file and posting them directly: run apart, and (the figure)
// alternating on one client, comparing medians. And a backlog of 10,000 cached events drained by
// the client in real-time frames at 90 Hz, as a ratio to posting the same batches back to back
// outside the frame loop, alternating as well.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "engine/log.h"
#include "engine/world.h"
#include "platform/event_upload_worker.h"
#include "platform/guid.h"
#include "platform/service_connection.h"
#include "platform/startup_ads_initializer.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"
#include "platform/zarvex_api_events.h"
#include "service/service.h"
#include "tests/support/temp_folder.h"

namespace {

class Silence final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view) override {}
};

class NoAds final : public engine::ComponentBase<NoAds>, public StartupAdsInitializer {
 public:
  void InitializeAds() override {}
};

constexpr int kEventsPerBatch = 50;

// One run of the client against one service, set up once per benchmark.
class Rig {
 public:
  Rig() {
    engine::log::addSink(silence_);
    ZarvexAPIDebug::DEBUG = false;
    ZarvexAPI::resetProcessState();
    const std::string secret = newGuid();
    service::ServiceOptions options;
    options.clients = {{"bench-client", secret}};
    options.translationsDir = service::defaultTranslationsDir();
    service_ = std::make_unique<service::Service>(std::move(options));
    auto address = service_->start();
    if (!address) return;

    engine::DeviceProfile profile;
    profile.persistentDataPath = (folder_.path() / "files").string();
    // A desktop host: no Java side, so the start-up reads no storage folder through a bridge.
    profile.platform = engine::Platform::LinuxEditor;
    world_ = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(), profile);
    bindings::HttpSettings http;
    http.caFile = address->caFile;
    connection_ = std::make_unique<ServiceConnection>(*world_, address->url, http);
    engine::SceneList scenes;
    scenes.add("start", [this, secret](engine::World& w) {
      engine::Object& root = w.createObject("ZarvexAPI");
      api_ = &root.addComponent<ZarvexAPI>();
      api_->ClientID = "bench-client";
      api_->clientSecret = secret;
      events_ = &root.addComponent<ZarvexAPIEvents>();
      events_->MaxEventBatchSize = kEventsPerBatch;
      // Looks into the folder are started by the benchmark itself.
      events_->EventBatchSendRate = 1e9f;
      w.createObject("Ads").addComponent<NoAds>();
    });
    world_->setScenes(std::move(scenes));
    world_->openScene(0);
    runUntil([] { return ZarvexAPI::NetworkAvailable; });
    ready_ = ZarvexAPI::NetworkAvailable;
  }
  ~Rig() {
    connection_.reset();
    world_.reset();
    service_.reset();
    ZarvexAPI::resetProcessState();
    ZarvexAPIDebug::DEBUG = true;
    engine::log::removeSink(silence_);
  }

  bool ready() const { return ready_; }
  ZarvexAPI& api() { return *api_; }
  ZarvexAPIEvents& events() { return *events_; }
  service::Service& service() { return *service_; }
  ServiceConnection& connection() { return *connection_; }
  std::filesystem::path plainFile() const { return folder_.path() / "direct.txt"; }

  // Frames as fast as they go (no sleep: the benchmark measures the whole path).
  template <class Done>
  bool runUntil(Done done, int maxFrames = 1'000'000) {
    for (int i = 0; i < maxFrames; ++i) {
      world_->runFrame();
      if (done()) return true;
    }
    return false;
  }
  // Queues `count` events, each with a parameter of its own: the service stores a repeated batch
  // only once, so batches of equal events would be answered without being stored.
  void queue(int count) {
    for (int i = 0; i < count; ++i)
      events_->SendCustomEvent(EventType::Common, {"bench", std::to_string(queued_++)}, "");
  }
  std::string batchText(int events) {
    queue(events);
    bindings::json::Json batch = bindings::json::Json::array();
    for (const auto& e : events_->EventBatchList) batch.push_back(e.ToJson());
    events_->EventBatchList.clear();
    return bindings::json::dump(batch);
  }
  bool cacheEmpty() const {
    std::error_code ec;
    const std::filesystem::path cache = folder_.path() / "files" / "Cache";
    for (const auto& entry : std::filesystem::directory_iterator(cache, ec))
      if (entry.is_regular_file()) return false;
    return true;
  }

 private:
  std::shared_ptr<Silence> silence_ = std::make_shared<Silence>();
  testing_support::TempFolder folder_{"zarvex-events-bench"};
  std::unique_ptr<service::Service> service_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<ServiceConnection> connection_;
  ZarvexAPI* api_ = nullptr;
  ZarvexAPIEvents* events_ = nullptr;
  bool ready_ = false;
  long long queued_ = 0;
};

// Queued, written by the per-frame check once a batch is full, uploaded and stored.
void EventsThroughTheRealPath(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) {
    state.SkipWithError("the service or the client did not start");
    return;
  }
  const int events = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const std::size_t stored = rig.service().eventsStored();
    rig.queue(events);
    rig.runUntil([&] { return rig.events().EventBatchList.empty(); });
    rig.events().CheckEventsCache();
    if (!rig.runUntil(
            [&] { return rig.service().eventsStored() >= stored + events && rig.cacheEmpty(); })) {
      state.SkipWithError("the events were not delivered");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(EventsThroughTheRealPath)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBatches = 10;

using Clock = std::chrono::steady_clock;

// One cache pass: kBatches batch files written as the per-frame check writes them, then looked
// up in the folder, uploaded and deleted. Empty when it went through, else what failed. The
// writing's share of the time goes to `writing` when given.
std::string cachePass(Rig& rig, Clock::duration* writing = nullptr) {
  const std::size_t batches = rig.service().batchesReceived();
  const auto start = Clock::now();
  for (int b = 0; b < kBatches; ++b) {
    rig.queue(kEventsPerBatch);
    rig.events().WriteEventsCache();
  }
  // The worker writes them; the pass waits for the files as the per-frame check's would.
  if (!rig.events().SettleWorker()) return "the batch files were not written";
  if (writing) *writing = Clock::now() - start;
  rig.events().CheckEventsCache();
  if (!rig.runUntil([&] {
        return rig.service().batchesReceived() >= batches + kBatches && rig.cacheEmpty();
      }))
    return "the batches were not delivered";
  return {};
}

// The same batch texts written to a plain file (without the batch file's flush and rename) and
// posted directly, one after another.
std::string directPost(Rig& rig) {
  for (int b = 0; b < kBatches; ++b) {
    bool answered = false;
    std::string text = rig.batchText(kEventsPerBatch);
    if (!(std::ofstream(rig.plainFile(), std::ios::binary | std::ios::trunc) << text))
      return "the plain file cannot be written";
    engine::RoutineRef upload = rig.api().startRoutine(rig.api().SendCustomEventBatch(
        std::move(text), [&] { answered = true; }, nullptr));
    if (!rig.runUntil([&] { return !upload.running(); }) || !answered)
      return "a batch was not answered";
  }
  return {};
}

void CachePass(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) {
    state.SkipWithError("the service or the client did not start");
    return;
  }
  for (auto _ : state) {
    if (std::string problem = cachePass(rig); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
}
BENCHMARK(CachePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void DirectPost(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) {
    state.SkipWithError("the service or the client did not start");
    return;
  }
  for (auto _ : state) {
    if (std::string problem = directPost(rig); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
}
BENCHMARK(DirectPost)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The figure: the two alternate on one client every iteration and their medians are compared,
// so a change in the machine's disk or CPU load between two runs, or one slow flush, does not
// tip the ratio (the cache pass waits for three flushes per batch file, the direct one for none).
struct Alternated {
  double passMilliseconds = 0.0;
  double writeMilliseconds = 0.0;
  double directMilliseconds = 0.0;
  std::size_t pairs = 0;
};
Alternated& alternated() {
  static Alternated value;
  return value;
}

void CachePassAlternatingWithDirectPost(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) {
    state.SkipWithError("the service or the client did not start");
    return;
  }
  const auto milliseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  std::vector<double> passes, writes, directs;
  for (auto _ : state) {
    auto start = Clock::now();
    Clock::duration writing{};
    std::string problem = cachePass(rig, &writing);
    passes.push_back(milliseconds(Clock::now() - start));
    writes.push_back(milliseconds(writing));
    if (problem.empty()) {
      start = Clock::now();
      problem = directPost(rig);
      directs.push_back(milliseconds(Clock::now() - start));
    }
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
  }
  Alternated& a = alternated();
  a.passMilliseconds = median(passes);
  a.writeMilliseconds = median(writes);
  a.directMilliseconds = median(directs);
  a.pairs = passes.size();
  state.counters["pass_ms"] = a.passMilliseconds;
  state.counters["pass_writing_ms"] = a.writeMilliseconds;
  state.counters["direct_ms"] = a.directMilliseconds;
}
BENCHMARK(CachePassAlternatingWithDirectPost)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// The backlog: kBacklogBatches files of kEventsPerBatch events each.
constexpr int kBacklogBatches = 200;
constexpr double kFrameSeconds = 1.0 / 90.0;

struct Drained {
  double drainMilliseconds = 0.0;
  double directMilliseconds = 0.0;
  double framesPerBatch = 0.0;
  std::size_t pairs = 0;
};
Drained& drained() {
  static Drained value;
  return value;
}

// Frames paced to 90 Hz in real time (each frame, then a sleep to the next tick) from the look
// that finds the backlog until the last file is gone. Empty when it went through; the time and
// frames go to `milliseconds` and `frames`.
std::string drainAt90Hz(Rig& rig, double& milliseconds, int& frames) {
  const std::size_t batches = rig.service().batchesReceived();
  for (int b = 0; b < kBacklogBatches; ++b) {
    for (int i = 0; i < kEventsPerBatch; ++i)
      rig.events().SendCustomEvent(EventType::Common, {"backlog", std::to_string(b)}, "");
    rig.events().WriteEventsCache();
  }
  // The backlog is on the disk before the clock starts: the drain alone is measured.
  if (!rig.events().SettleWorker()) return "the backlog was not written";
  const auto start = Clock::now();
  auto tick = start;
  rig.events().CheckEventsCache();
  frames = 0;
  while (!(rig.service().batchesReceived() >= batches + kBacklogBatches && rig.cacheEmpty())) {
    if (++frames > 100'000) return "the backlog was not drained";
    rig.runUntil([] { return true; }, 1);
    tick += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    std::this_thread::sleep_until(tick);
  }
  milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return {};
}

// The same number of batches of the same size, posted one after another outside the frame
// loop as fast as one thread can: signed, sent, and waited for on a client of their own that
// is polled the moment it can move (no pause, no frame, no file), then read.
std::string postBackToBack(Rig& rig, double& milliseconds) {
  // Every batch a new body: the service would store a repeat of the same bytes only once.
  std::vector<std::string> texts;
  for (int b = 0; b < kBacklogBatches; ++b) {
    for (int i = 0; i < kEventsPerBatch; ++i)
      rig.events().SendCustomEvent(EventType::Common, {"direct", std::to_string(b)}, "");
    bindings::json::Json batch = bindings::json::Json::array();
    for (const auto& e : rig.events().EventBatchList) batch.push_back(e.ToJson());
    rig.events().EventBatchList.clear();
    texts.push_back(bindings::json::dump(batch));
  }
  bindings::HttpClient client(rig.connection().client().settings());
  ZarvexAPI signer(rig.api());
  const auto start = Clock::now();
  for (const std::string& text : texts) {
    const auto transfer =
        client.send(signedBatchRequest(signer, rig.connection().baseUrl(), text));
    for (client.poll(); !transfer->isDone(); client.poll()) client.wait(std::chrono::seconds(1));
    if (judgeBatchAnswer(transfer).outcome != ZarvexAPI::BatchOutcome::Delivered)
      return "a batch posted back to back was not stored";
  }
  milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return {};
}

void BacklogDrainAt90HzAlternatingWithBackToBackPosts(benchmark::State& state) {
  Rig rig;
  if (!rig.ready()) {
    state.SkipWithError("the service or the client did not start");
    return;
  }
  std::vector<double> drains, directs, framesPerBatch;
  for (auto _ : state) {
    double drain = 0.0, direct = 0.0;
    int frames = 0;
    std::string problem = drainAt90Hz(rig, drain, frames);
    if (problem.empty()) problem = postBackToBack(rig, direct);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    drains.push_back(drain);
    directs.push_back(direct);
    framesPerBatch.push_back(static_cast<double>(frames) / kBacklogBatches);
  }
  Drained& d = drained();
  d.drainMilliseconds = median(drains);
  d.directMilliseconds = median(directs);
  d.framesPerBatch = median(framesPerBatch);
  d.pairs = drains.size();
  state.counters["drain_ms"] = d.drainMilliseconds;
  state.counters["back_to_back_ms"] = d.directMilliseconds;
  state.counters["frames_per_batch"] = d.framesPerBatch;
}
BENCHMARK(BacklogDrainAt90HzAlternatingWithBackToBackPosts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      seconds_[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (auto items = run.counters.find("items_per_second"); items != run.counters.end())
        eventsPerSecond_ = items->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void printFigures() const {
    if (eventsPerSecond_ > 0.0)
      std::printf("\nevents through the real path: %.0f per second\n", eventsPerSecond_);
    auto pass = seconds_.find("CachePass");
    auto direct = seconds_.find("DirectPost");
    if (pass != seconds_.end() && direct != seconds_.end() && direct->second > 0.0)
      std::printf(
          "cache pass / writing and posting the same batches directly, run apart: %.2f (%.1f ms "
          "/ %.1f ms for %d batches of %d events)\n",
          pass->second / direct->second, pass->second * 1e3, direct->second * 1e3, kBatches,
          kEventsPerBatch);
    const Alternated& a = alternated();
    if (a.pairs > 0 && a.directMilliseconds > 0.0) {
      const double ratio = a.passMilliseconds / a.directMilliseconds;
      std::printf("the same, alternating: %.2f (medians of %zu pairs: %.1f ms / %.1f ms; the "
                  "pass's writing of its batch files %.1f ms)\n",
                  ratio, a.pairs, a.passMilliseconds, a.directMilliseconds, a.writeMilliseconds);
      bench::printFigure(6, "event_cache_ratio", ratio, "ratio", "<=", "2",
                         "event cache pass / writing and posting the same bytes directly");
    }
    const Drained& d = drained();
    if (d.pairs > 0 && d.directMilliseconds > 0.0) {
      const double ratio = d.drainMilliseconds / d.directMilliseconds;
      std::printf("10,000 cached events drained at 90 Hz / posted back to back: %.2f (medians of "
                  "%zu pairs: %.0f ms / %.0f ms; %.2f frames per batch)\n",
                  ratio, d.pairs, d.drainMilliseconds, d.directMilliseconds, d.framesPerBatch);
      bench::printFigure(6, "event_backlog_drain_ratio", ratio, "ratio", "<=", "1.3",
                         "10,000 cached events drained at 90 Hz / the same batches posted back "
                         "to back outside the frame loop");
    }
  }

 private:
  std::map<std::string, double> seconds_;
  double eventsPerSecond_ = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printFigures();
  benchmark::Shutdown();
  return 0;
}
