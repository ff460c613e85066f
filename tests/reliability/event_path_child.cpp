// The event path alone, as a process the tests can kill: the start scene's ZarvexAPI and
// ZarvexAPIEvents on a stepped clock, a producer that queues numbered events through
// ZarvexAPIEvents, and the real cache and upload path to the service named in a settings file
// (the client secret comes from ZARVEX_CLIENT_SECRET, as in the application). What it does is
// appended to a journal (tests/reliability/event_journal.h) that survives a SIGKILL.
//
//   event_path_child --settings FILE --data DIR --journal FILE --log FILE --first-id N
//                    [--mode produce|load|drain] [--events N] [--per-frame K] [--batch M]
//                    [--send-rate SECONDS] [--seconds LIMIT]
//
// produce: queue K events per frame until killed. load: queue N events, then run until every
// batch file is uploaded, and exit 0. drain: queue nothing; upload what is cached, exit 0.
// Exit 2: bad arguments or settings; 3: the real-time limit ran out; 4: the parent went away.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/log.h"
#include "engine/world.h"
#include "platform/service_connection.h"
#include "platform/service_settings.h"
#include "platform/startup_ads_initializer.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_events.h"
#include "sim/simulated_phone.h"
#include "tests/reliability/event_journal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The start scene's ads initializer, with an ad that stays on screen: the start-up waits on,
// so its own session events never mix into the numbered batches.
class EndlessAd final : public engine::ComponentBase<EndlessAd>, public StartupAdsInitializer {
 public:
  void InitializeAds() override {
    if (ZarvexAPI* api = ZarvexAPI::Instance.get()) api->showAdd = true;
  }
};

// Queues numbered events and journals each batch around its write. It runs after
// ZarvexAPIEvents in every frame (it is created after it), so a full list it announces is the
// list ZarvexAPIEvents hands to its worker to write in the next frame; it queues nothing more
// until that write is taken back from the worker (the file is on the disk by then), so every
// batch file holds exactly one announced range, and a kill between the write and its "written"
// line leaves an announced batch whole in the folder (or at the service), which the journal
// counts as in doubt.
class Producer final : public engine::ComponentBase<Producer> {
 public:
  reliability::JournalWriter* journal = nullptr;
  std::int64_t nextId = 0;
  std::int64_t lastId = std::numeric_limits<std::int64_t>::max();
  int perFrame = 10;

  void begin(std::int64_t first) {
    nextId = first;
    announceFrom_ = first;
    journal->append("start " + std::to_string(first), true);
  }
  bool finished() const { return nextId > lastId && !pending_; }

 protected:
  void onUpdate() override {
    ZarvexAPIEvents* events = ZarvexAPIEvents::Instance.get();
    if (!events) return;
    if (pending_) {
      if (holdsNumbered(*events) || events->WritesPending()) return;
      journal->append("written " + range(*pending_), true);
      pending_.reset();
    }
    if (!ZarvexAPI::NetworkAvailable || nextId > lastId) return;
    for (int i = 0; i < perFrame && nextId <= lastId; ++i, ++nextId)
      events->SendCustomEvent(EventType::Common, {std::to_string(nextId)}, "");
    journal->append("produced " + std::to_string(nextId - 1), false);
    if (events->EventBatchList.size() >= static_cast<std::size_t>(events->MaxEventBatchSize)) {
      pending_ = reliability::IdRange{announceFrom_, nextId - 1};
      announceFrom_ = nextId;
      journal->append("intent " + range(*pending_), true);
    }
  }

 private:
  static bool holdsNumbered(const ZarvexAPIEvents& events) {
    return std::any_of(events.EventBatchList.begin(), events.EventBatchList.end(),
                       [](const AppCustomEvent& e) { return e.eventType == EventType::Common; });
  }
  static std::string range(const reliability::IdRange& r) {
    return std::to_string(r.first) + " " + std::to_string(r.last);
  }

  std::int64_t announceFrom_ = 0;
  std::optional<reliability::IdRange> pending_;
};

// Counts the answered batch uploads by the debug line every answer writes.
class UploadCounter final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view line) override {
    if (line.starts_with("ZarvexAPI:/v3/events/batch:Status Code:")) ++answered;
  }
  int answered = 0;
};

std::size_t cachedFiles(const std::filesystem::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file(ec)) ++n;
  return n;
}

int run(const std::map<std::string, std::string>& args) {
  auto arg = [&](const std::string& name, const std::string& fallback = {}) {
    auto it = args.find(name);
    return it == args.end() ? fallback : it->second;
  };
  const std::string mode = arg("mode", "produce");
  if (arg("settings").empty() || arg("data").empty() || arg("journal").empty() ||
      (mode != "produce" && mode != "load" && mode != "drain")) {
    std::cerr << "event_path_child: --settings, --data and --journal are needed, and --mode is "
                 "produce, load or drain\n";
    return 2;
  }
  auto log = std::make_shared<engine::FileSink>(arg("log", arg("data") + "/../child.log"));
  auto counter = std::make_shared<UploadCounter>();
  engine::log::addSink(log);
  engine::log::addSink(counter);

  const ServiceSettingsResult settings = loadServiceSettings(arg("settings"));
  if (!settings.ok()) {
    std::cerr << "event_path_child: " << settings.error << "\n";
    return 2;
  }
  reliability::JournalWriter journal(arg("journal"));
  if (!journal.ok()) {
    std::cerr << "event_path_child: cannot open the journal\n";
    return 2;
  }

  sim::SimulatedPhoneOptions options;
  options.dataFolder = arg("data");
  options.sensors = sim::PhoneSensorKind::Scripted;
  sim::SimulatedPhone phone(std::move(options));
  engine::World& world = phone.world();
  ServiceConnection connection(world, *settings.settings);

  Producer* producer = nullptr;
  ZarvexAPIEvents* events = nullptr;
  engine::SceneList scenes;
  scenes.add("start", [&](engine::World& w) {
    engine::Object& root = w.createObject("ZarvexAPI");
    auto& api = root.addComponent<ZarvexAPI>();
    api.ClientID = settings.settings->clientId;
    api.clientSecret = settings.settings->clientSecret;
    api.ApplicationName = "Zarvex VR";
    events = &root.addComponent<ZarvexAPIEvents>();
    events->MaxEventBatchSize = std::stoi(arg("batch", "50"));
    events->EventBatchSendRate = std::stof(arg("send-rate", "0.1"));
    producer = &root.addComponent<Producer>();
    producer->journal = &journal;
    producer->perFrame = std::stoi(arg("per-frame", "10"));
    w.createObject("Ads").addComponent<EndlessAd>();
  });
  scenes.add("intro", [](engine::World& w) { w.createObject("Intro"); });
  world.setScenes(std::move(scenes));
  if (!world.openScene(0)) return 2;

  const std::int64_t first = std::stoll(arg("first-id", "1"));
  producer->begin(first);
  if (mode == "load") producer->lastId = first + std::stoll(arg("events", "2000")) - 1;
  if (mode == "drain") producer->lastId = first - 1;

  const std::filesystem::path cache = std::filesystem::path(arg("data")) / "Cache";
  const auto deadline = Clock::now() + std::chrono::seconds(std::stoi(arg("seconds", "60")));
  const pid_t parent = ::getppid();

  // Upload latency as the worker saw it: from sending a batch to its answer.
  auto latency = events->UploadTakenBack.connect([&](const ZarvexAPIEvents::UploadReport& r) {
    journal.append("upload " + std::to_string(r.waited.count()), false);
  });

  while (world.running()) {
    world.runFrame();
    const bool settled = ZarvexAPI::NetworkAvailable && events->nextEventBatch > 0.0 &&
                         !events->CachePassRunning() && !events->LockSendEvents &&
                         !events->WritesPending() && cachedFiles(cache) == 0;
    if (mode != "produce" && producer->finished() && settled) {
      journal.append("done " + std::to_string(counter->answered), true);
      return 0;
    }
    if (Clock::now() > deadline) return 3;
    if (::getppid() != parent) return 4;
    // A phone's frame takes its time; without this the loop would starve the service.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (!name.starts_with("--")) {
      std::cerr << "event_path_child: unexpected argument " << name << "\n";
      return 2;
    }
    args[name.substr(2)] = argv[i + 1];
  }
  try {
    return run(args);
  } catch (const std::exception& error) {
    std::cerr << "event_path_child: " << error.what() << "\n";
    return 2;
  }
}
