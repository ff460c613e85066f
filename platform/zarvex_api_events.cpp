#include "platform/zarvex_api_events.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/file_store.h"
#include "platform/guid.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"

namespace fs = std::filesystem;

ZarvexAPIEvents::ZarvexAPIEvents(const ZarvexAPIEvents& other)
    : ComponentBase(other),
      MaxEventBatchSize(other.MaxEventBatchSize),
      EventBatchSendRate(other.EventBatchSendRate) {}

void ZarvexAPIEvents::onCreate() {
  if (!Instance) {
    Instance = this;
  } else if (Instance.get() != this) {
    world().destroy(*this);
  }
  world().keepAcrossScenes(object());
  Init();
}

void ZarvexAPIEvents::Init() {
  sessionTimer = 0.0f;
  ZarvexAPIDebug::LogMessage(*this, "Init");
  cachePath = world().device().persistentDataPath() + "/Cache";
  ZarvexAPIDebug::LogMessage(*this, cachePath);
  std::error_code ec;
  fs::create_directories(cachePath, ec);
  if (ec)
    engine::log::error("ZarvexAPIEvents: cannot create \"" + cachePath + "\": " + ec.message());
  // What a write left there when the process died is not a batch: it was never renamed.
  fs::remove_all(fs::path(cachePath) / kPartialFolder, ec);
}

void ZarvexAPIEvents::onUpdate() {
  sessionTimer += world().time().deltaTime();
  if (!ZarvexAPI::NetworkAvailable) return;
  const double now = world().time().time();
  if (now > nextEventBatch) {
    nextEventBatch = now + EventBatchSendRate;
    if (!LockSendEvents) CheckEventsCache();
  }
  // An empty list is never written, whatever the batch size is set to.
  if (!EventBatchList.empty() &&
      EventBatchList.size() >= static_cast<std::size_t>(std::max(0, MaxEventBatchSize))) {
    ZarvexAPIDebug::LogMessage(*this,
                               "EventBatchList Count: " + std::to_string(EventBatchList.size()));
    WriteEventsCache();
  }
}

void ZarvexAPIEvents::onApplicationQuit() {
  EndSessionEvent();
  if (!EventBatchList.empty()) WriteEventsCache();
  if (!memoryBatches_.empty()) DeliverMemoryBatchesAtQuit();
}

void ZarvexAPIEvents::DeliverMemoryBatchesAtQuit() {
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  // Nothing is sent without the network, as in every frame.
  if (api && ZarvexAPI::NetworkAvailable) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(
                                                    duration<double>(kQuitDeliverySeconds));
    while (!memoryBatches_.empty()) {
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left <= milliseconds::zero()) break;
      const MemoryBatch& batch = memoryBatches_.front();
      const auto outcome = api->SendCustomEventBatchNow(batch.text, left).outcome;
      if (outcome == ZarvexAPI::BatchOutcome::Delivered) {
        memoryBatches_.erase(memoryBatches_.begin());
      } else if (outcome == ZarvexAPI::BatchOutcome::Rejected) {
        engine::log::warning("ZarvexAPIEvents: the service refused a batch held in memory for "
                             "good; its " + std::to_string(batch.types.size()) +
                             " events are dropped");
        memoryBatches_.erase(memoryBatches_.begin());
      } else {
        break;
      }
    }
  }
  // The disk may have room again; otherwise these events end with the process.
  for (auto it = memoryBatches_.begin(); it != memoryBatches_.end();) {
    if (WriteBatchFile(it->text).empty()) {
      it = memoryBatches_.erase(it);
      continue;
    }
    lostEvents_.insert(lostEvents_.end(), it->types.begin(), it->types.end());
    ++it;
  }
  memoryBatches_.clear();
  if (!lostEvents_.empty()) {
    engine::log::error("ZarvexAPIEvents: " + std::to_string(lostEvents_.size()) +
                       " events could be neither written nor delivered before the quit and are "
                       "lost");
  }
}

void ZarvexAPIEvents::SendCustomEvent(EventType eventType,
                                      std::vector<std::optional<std::string>> eventParams,
                                      std::string advGuid) {
  ZarvexAPIDebug::LogMessage(*this, "Event type: " + EventTypeName(eventType));
  AppCustomEvent record;
  record.deviceToken = ZarvexAPI::DeviceToken;
  record.eventType = eventType;
  record.sessionGuid = ZarvexAPI::SessionGuid;
  record.appId = ZarvexAPI::AppGuid;
  record.installationGuid = ZarvexAPI::InstallationGuid;
  record.userGuid = ZarvexAPI::UserGuid;
  record.advGuid = std::move(advGuid);
  for (std::size_t i = 0; i < record.param.size() && i < eventParams.size(); ++i)
    record.param[i] = std::move(eventParams[i]);
  record.createdAt = ZarvexAPI::GetFormattedW3CDate();
  EventBatchList.push_back(std::move(record));
}

void ZarvexAPIEvents::StartSessionEvent() {
  SendCustomEvent(EventType::SessionStart, {IsFirstSession()}, "");
}

std::string ZarvexAPIEvents::IsFirstSession() {
  constexpr std::string_view kKey = "Events_Session";
  engine::Prefs* prefs = world().prefs();
  if (!prefs) return "FirstSession";
  if (!prefs->hasKey(kKey)) {
    if (auto status = prefs->setString(kKey, "FirstSession"); !status)
      engine::log::error("ZarvexAPIEvents: cannot store \"Events_Session\": " + status.error());
  }
  return prefs->getString(kKey, "FirstSession");
}

void ZarvexAPIEvents::EndSessionEvent() {
  SendCustomEvent(EventType::SessionEnd,
                  {IsFirstSession(), std::nullopt, std::to_string(static_cast<int>(sessionTimer))},
                  "");
  if (engine::Prefs* prefs = world().prefs()) {
    if (auto status = prefs->setString("Events_Session", "NextSession"); !status)
      engine::log::error("ZarvexAPIEvents: cannot store \"Events_Session\": " + status.error());
  }
}

bool ZarvexAPIEvents::WriteEventsCache() {
  ZarvexAPIDebug::LogMessage(*this, "Writing custom event batch");
  bindings::json::Json batch = bindings::json::Json::array();
  for (const AppCustomEvent& record : EventBatchList) batch.push_back(record.ToJson());
  std::string text = bindings::json::dump(batch);
  const std::string error = WriteBatchFile(text);
  if (error.empty()) {
    EventBatchList.clear();
    return true;
  }
  MemoryBatch kept;
  kept.id = nextMemoryBatch_++;
  kept.text = std::move(text);
  for (const AppCustomEvent& record : EventBatchList) kept.types.push_back(record.eventType);
  engine::log::error("ZarvexAPIEvents: the event batch cannot be written (" + error + "); its " +
                     std::to_string(kept.types.size()) + " events are sent from memory");
  memoryBatches_.push_back(std::move(kept));
  EventBatchList.clear();
  return false;
}

std::string ZarvexAPIEvents::WriteBatchFile(const std::string& text) {
  const fs::path folder(cachePath);
  const fs::path partial = folder / kPartialFolder;
  std::error_code ec;
  fs::create_directories(partial, ec);
  if (ec) return "cannot create \"" + partial.string() + "\": " + ec.message();
  FileWriteOptions options;
  // The records carry the device token.
  options.permissions = fs::perms::owner_read | fs::perms::owner_write;
  options.temporaryFolder = partial;
  const fs::path file = folder / ("ebatch" + newGuid() + ".txt");
  if (std::string error = writeFileAtomically(file, text, options); !error.empty()) return error;
  // The folder may have been made anew just now; the next look opens it again.
  cacheWatch_.reset();
  return {};
}

void ZarvexAPIEvents::CheckEventsCache() {
  if (cachePass_.running()) return;
  std::vector<std::string> files;
  if (cacheWatch_.holdsFiles(cachePath)) files = CachedFiles();
  if (files.empty() && memoryBatches_.empty()) return;
  if (!files.empty()) ZarvexAPIDebug::LogMessage(*this, "Custom event cache found");
  cachePass_ = startRoutine(SendCachedEvents(std::move(files)));
}

std::vector<std::string> ZarvexAPIEvents::CachedFiles() const {
  struct Entry {
    fs::file_time_type written;
    std::string path;
  };
  std::vector<Entry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(cachePath, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    entries.push_back({it->last_write_time(entryError), it->path().string()});
  }
  if (ec && ec != std::errc::no_such_file_or_directory) {
    engine::log::error("ZarvexAPIEvents: cannot list \"" + cachePath + "\": " + ec.message());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  std::vector<std::string> files;
  files.reserve(entries.size());
  for (Entry& entry : entries) files.push_back(std::move(entry.path));
  return files;
}

double ZarvexAPIEvents::retryDelay() const {
  const int factor = 1 << std::min(failedPasses_, 30);
  return static_cast<double>(EventBatchSendRate) * std::min(factor, kMaxRetryFactor);
}

bool ZarvexAPIEvents::PassGoesOn(ZarvexAPI::BatchOutcome outcome) {
  if (outcome == ZarvexAPI::BatchOutcome::Delivered) failedPasses_ = 0;
  if (outcome == ZarvexAPI::BatchOutcome::Delivered ||
      outcome == ZarvexAPI::BatchOutcome::Rejected)
    return true;
  // The rest of the pass would meet the same service; it waits for the next look.
  ++failedPasses_;
  nextEventBatch = world().time().time() + retryDelay();
  return false;
}

engine::Routine ZarvexAPIEvents::SendCachedEvents(std::vector<std::string> eventCache) {
  using Outcome = ZarvexAPI::BatchOutcome;
  // Kept unless the service says otherwise: an answer that cannot be read calls nothing.
  auto outcome = std::make_shared<Outcome>();
  auto message = std::make_shared<std::string>();
  auto upload = [&](std::string text) {
    *outcome = Outcome::Failed;
    message->clear();
    ZarvexAPI& api = *ZarvexAPI::Instance;
    // Started apart from the co_await (see HttpRequestChain::StartChain).
    return api.startRoutine(api.SendCustomEventBatch(
        std::move(text), [outcome] { *outcome = Outcome::Delivered; }, nullptr,
        [outcome, message](const std::string& why) {
          *outcome = Outcome::Rejected;
          *message = why;
        }));
  };
  for (const std::string& file : eventCache) {
    std::string error;
    auto text = readWholeFile(file, &error);
    if (!text) {
      engine::log::error("ZarvexAPIEvents: a cached batch cannot be read: " + error);
      continue;
    }
    if (!ZarvexAPI::Instance) {
      engine::log::error("ZarvexAPIEvents: no ZarvexAPI to upload the cached events");
      co_return;
    }
    co_await upload(std::move(*text));
    if (*outcome == Outcome::Delivered) {
      std::error_code ec;
      if (!fs::remove(file, ec) && ec)
        engine::log::error("ZarvexAPIEvents: cannot delete \"" + file + "\": " + ec.message());
    } else if (*outcome == Outcome::Rejected) {
      MoveAside(file, *message);
    }
    if (!PassGoesOn(*outcome)) co_return;
  }
  // Then the batches that could not be written, oldest first; one written meanwhile waits for
  // the next pass.
  const std::uint64_t last = nextMemoryBatch_;
  while (!memoryBatches_.empty() && memoryBatches_.front().id < last) {
    if (!ZarvexAPI::Instance) {
      engine::log::error("ZarvexAPIEvents: no ZarvexAPI to upload the events held in memory");
      co_return;
    }
    const std::uint64_t id = memoryBatches_.front().id;
    const std::size_t events = memoryBatches_.front().types.size();
    co_await upload(memoryBatches_.front().text);
    if (*outcome == Outcome::Delivered) {
      DropMemoryBatch(id);
    } else if (*outcome == Outcome::Rejected) {
      engine::log::warning("ZarvexAPIEvents: the service refused a batch held in memory for "
                           "good (" + *message + "); its " + std::to_string(events) +
                           " events are dropped");
      DropMemoryBatch(id);
    }
    if (!PassGoesOn(*outcome)) co_return;
  }
}

void ZarvexAPIEvents::DropMemoryBatch(std::uint64_t id) {
  std::erase_if(memoryBatches_, [id](const MemoryBatch& b) { return b.id == id; });
}

void ZarvexAPIEvents::MoveAside(const std::string& file, const std::string& message) {
  const fs::path folder = fs::path(cachePath) / kRejectedFolder;
  const fs::path target = folder / fs::path(file).filename();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The records carry the device token.
  if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
  if (!ec) fs::rename(file, target, ec);
  if (ec) {
    // Left where it is, it would be refused on every pass; gone, it is at least not resent.
    std::error_code removed;
    fs::remove(file, removed);
    engine::log::error("ZarvexAPIEvents: the service refused the cached batch \"" + file +
                       "\" for good (" + message +
                       ") and it cannot be kept aside: " + ec.message());
    return;
  }
  engine::log::warning("ZarvexAPIEvents: the service refused the cached batch for good (" +
                       message + "); it is kept in \"" + target.string() + "\"");
  struct Entry {
    fs::file_time_type written;
    fs::path path;
  };
  std::vector<Entry> kept;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError))
      kept.push_back({it->last_write_time(entryError), it->path()});
  }
  if (kept.size() <= kMaxRejectedBatches) return;
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  for (std::size_t i = 0; i + kMaxRejectedBatches < kept.size(); ++i) fs::remove(kept[i].path, ec);
}
