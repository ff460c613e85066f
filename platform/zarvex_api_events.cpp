#include "platform/zarvex_api_events.h"

#include <algorithm>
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
    if (WriteEventsCache()) EventBatchList.clear();
  }
}

void ZarvexAPIEvents::onApplicationQuit() {
  EndSessionEvent();
  if (!EventBatchList.empty() && WriteEventsCache()) EventBatchList.clear();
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

  const fs::path folder(cachePath);
  const fs::path partial = folder / kPartialFolder;
  std::error_code ec;
  fs::create_directories(partial, ec);
  if (ec) {
    engine::log::error("ZarvexAPIEvents: the event batch cannot be written: cannot create \"" +
                       partial.string() + "\": " + ec.message());
    return false;
  }
  FileWriteOptions options;
  // The records carry the device token.
  options.permissions = fs::perms::owner_read | fs::perms::owner_write;
  options.temporaryFolder = partial;
  const fs::path file = folder / ("ebatch" + newGuid() + ".txt");
  if (std::string error = writeFileAtomically(file, bindings::json::dump(batch), options);
      !error.empty()) {
    engine::log::error("ZarvexAPIEvents: the event batch cannot be written: " + error);
    return false;
  }
  // The folder may have been made anew just now; the next look opens it again.
  cacheWatch_.reset();
  return true;
}

void ZarvexAPIEvents::CheckEventsCache() {
  if (cachePass_.running()) return;
  if (!cacheWatch_.holdsFiles(cachePath)) return;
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
  if (entries.empty()) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  std::vector<std::string> files;
  files.reserve(entries.size());
  for (Entry& entry : entries) files.push_back(std::move(entry.path));
  ZarvexAPIDebug::LogMessage(*this, "Custom event cache found");
  cachePass_ = startRoutine(SendCachedEvents(std::move(files)));
}

double ZarvexAPIEvents::retryDelay() const {
  const int factor = 1 << std::min(failedPasses_, 30);
  return static_cast<double>(EventBatchSendRate) * std::min(factor, kMaxRetryFactor);
}

engine::Routine ZarvexAPIEvents::SendCachedEvents(std::vector<std::string> eventCache) {
  enum class Outcome { Kept, Delivered, Rejected };
  for (const std::string& file : eventCache) {
    std::string error;
    auto text = readWholeFile(file, &error);
    if (!text) {
      engine::log::error("ZarvexAPIEvents: a cached batch cannot be read: " + error);
      continue;
    }
    ZarvexAPI* api = ZarvexAPI::Instance.get();
    if (!api) {
      engine::log::error("ZarvexAPIEvents: no ZarvexAPI to upload the cached events");
      co_return;
    }
    // Kept unless the service says otherwise: an answer that cannot be read calls nothing.
    auto outcome = std::make_shared<Outcome>(Outcome::Kept);
    auto message = std::make_shared<std::string>();
    // Started apart from the co_await (see HttpRequestChain::StartChain).
    engine::RoutineRef upload = api->startRoutine(api->SendCustomEventBatch(
        std::move(*text), [outcome] { *outcome = Outcome::Delivered; }, nullptr,
        [outcome, message](const std::string& why) {
          *outcome = Outcome::Rejected;
          *message = why;
        }));
    co_await upload;
    switch (*outcome) {
      case Outcome::Delivered: {
        failedPasses_ = 0;
        std::error_code ec;
        if (!fs::remove(file, ec) && ec)
          engine::log::error("ZarvexAPIEvents: cannot delete \"" + file + "\": " + ec.message());
        break;
      }
      case Outcome::Rejected:
        MoveAside(file, *message);
        break;
      case Outcome::Kept:
        // The rest of the pass would meet the same service; it waits for the next look.
        ++failedPasses_;
        nextEventBatch = world().time().time() + retryDelay();
        co_return;
    }
  }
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
