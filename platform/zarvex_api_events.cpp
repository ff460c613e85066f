/*
 * Queues events in memory, turns the queue into JSON batches and drives their upload through a
 * worker. Work goes out as a write or a pass; its results come back as reports, which the main
 * thread applies before it decides anything else in the frame. A batch whose write failed joins
 * the memory batches, and these travel with the next pass. Init has to run first, since it sets
 * the cache path that writes, looks and passes all use. The quit queues a last event, joins the
 * worker and then deals with what is still in memory.
 */
#include "platform/zarvex_api_events.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"
#include "platform/guid.h"
#include "platform/service_connection.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"

namespace fs = std::filesystem;

// Members not named here start from their initialisers, so a copy has an empty queue, no worker
// and its own batch numbering. The worker is held by a unique_ptr, which could not be copied
// anyway.
ZarvexAPIEvents::ZarvexAPIEvents(const ZarvexAPIEvents& other)
    : ComponentBase(other),
      MaxEventBatchSize(other.MaxEventBatchSize),
      EventBatchSendRate(other.EventBatchSendRate) {}

ZarvexAPIEvents::~ZarvexAPIEvents() = default;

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
  // A folder that already exists is no error here. A real failure is only logged and the component
  // keeps running, because a batch whose write fails later is kept in memory.
  fs::create_directories(cachePath, ec);
  if (ec)
    engine::log::error("ZarvexAPIEvents: cannot create \"" + cachePath + "\": " + ec.message());
  // What a write left there when the process died is not a batch: it was never renamed.
  fs::remove_all(fs::path(cachePath) / kPartialFolder, ec);
}

void ZarvexAPIEvents::onUpdate() {
  sessionTimer += world().time().deltaTime();
  // This comes before the look below: a failed upload taken back now moves nextEventBatch forward,
  // and the look of this same frame must already respect that.
  TakeBackWorkerReports();
  // Without the network neither a look nor a write by size happens; queued events stay in
  // EventBatchList until it returns or the application quits.
  if (!ZarvexAPI::NetworkAvailable) return;
  const double now = world().time().time();
  if (now > nextEventBatch) {
    // The time moves on even when a pass is still running, so a skipped look is not retried on the
    // next frame. With a rate of 10, a look due at 30.2 sets the next one to 40.2 either way.
    nextEventBatch = now + EventBatchSendRate;
    if (!LockSendEvents) CheckEventsCache();
  }
  // An empty list is never written, whatever the batch size is set to.
  if (!EventBatchList.empty() &&
      EventBatchList.size() >= static_cast<std::size_t>(std::max(0, MaxEventBatchSize))) {
    // With MaxEventBatchSize at 20 the twentieth queued event leads here; at 0 or below a single
    // one does. The clamp matters because a negative int cast to size_t would become a huge limit
    // that is never reached.
    ZarvexAPIDebug::LogMessage(*this,
                               "EventBatchList Count: " + std::to_string(EventBatchList.size()));
    WriteEventsCache();
  }
}

void ZarvexAPIEvents::onApplicationQuit() {
  // The closing event is queued before the write, so it leaves with the last batch.
  EndSessionEvent();
  if (!EventBatchList.empty()) WriteEventsCache();
  using namespace std::chrono;
  // One deadline covers both steps: if joining the worker takes 1.5 of the 2 seconds, about 500 ms
  // remain for the batches in memory.
  const auto deadline =
      EventUploadWorker::Clock::now() +
      duration_cast<EventUploadWorker::Clock::duration>(duration<double>(kQuitDeliverySeconds));
  // Stopping also takes back the last reports, so a final write that failed is already in
  // memoryBatches_ when it is tested next.
  StopWorker(deadline);
  if (!memoryBatches_.empty()) DeliverMemoryBatchesAtQuit(deadline);
}

// The world is going: whatever the worker still does is cut short, as at a kill.
void ZarvexAPIEvents::onDestroy() { worker_.reset(); }

// StopWorker leaves worker_ empty, so a hand-over after it would create a new worker.
EventUploadWorker& ZarvexAPIEvents::Worker() {
  if (!worker_) worker_ = std::make_unique<EventUploadWorker>();
  return *worker_;
}

void ZarvexAPIEvents::StopWorker(EventUploadWorker::Clock::time_point cancelAt) {
  if (!worker_) return;
  // The order matters: reports are fetched through worker_, so they must be taken back after the
  // worker has finished and before it is destroyed.
  worker_->stop(cancelAt);
  TakeBackWorkerReports();
  worker_.reset();
}

void ZarvexAPIEvents::DeliverMemoryBatchesAtQuit(EventUploadWorker::Clock::time_point deadline) {
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  // Nothing is sent without the network, as in every frame.
  if (api && ZarvexAPI::NetworkAvailable) {
    using namespace std::chrono;
    while (!memoryBatches_.empty()) {
      // Worked out anew for each batch, so a slow answer shortens the time of the next one. The
      // cast cuts to whole milliseconds, so less than 1 ms left counts as none.
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left <= milliseconds::zero()) break;
      const MemoryBatch& batch = memoryBatches_.front();
      const auto outcome = api->SendCustomEventBatchNow(batch.text, left).outcome;
      if (outcome == ZarvexAPI::BatchOutcome::Delivered) {
        memoryBatches_.erase(memoryBatches_.begin());
      } else if (outcome == ZarvexAPI::BatchOutcome::Rejected) {
        // The batch is a reference into the vector, so its events are counted before the erase.
        // Refused events are not added to lostEvents_.
        engine::log::warning("ZarvexAPIEvents: the service refused a batch held in memory for "
                             "good; its " + std::to_string(batch.types.size()) +
                             " events are dropped");
        memoryBatches_.erase(memoryBatches_.begin());
      } else {
        // An upload without a final answer ends the sending; this batch and those behind it go on
        // to the disk attempt below.
        break;
      }
    }
  }
  // The disk may have room again; otherwise these events end with the process.
  for (auto it = memoryBatches_.begin(); it != memoryBatches_.end();) {
    // An empty result means the file was written. This write runs directly on the main thread, as
    // the worker has already been joined.
    if (writeBatchFile(NewBatchFile(it->text)).empty()) {
      it = memoryBatches_.erase(it);
      continue;
    }
    // Events are counted, not batches: two unwritten batches of 3 and 4 events add 7 entries.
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
  // The identifiers are read when the event is queued, not when it is uploaded, so a batch sent
  // after a restart still names the session it came from.
  record.deviceToken = ZarvexAPI::DeviceToken;
  record.eventType = eventType;
  record.sessionGuid = ZarvexAPI::SessionGuid;
  record.appId = ZarvexAPI::AppGuid;
  record.installationGuid = ZarvexAPI::InstallationGuid;
  record.userGuid = ZarvexAPI::UserGuid;
  record.advGuid = std::move(advGuid);
  // Bounded by both sizes: surplus parameters are ignored, and slots without one keep their
  // initial state.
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
  // The fallback gives the same answer when storing the value has just failed.
  return prefs->getString(kKey, "FirstSession");
}

void ZarvexAPIEvents::EndSessionEvent() {
  // The stored value is read before it is changed below, so the end of the first session still
  // reports "FirstSession". The empty second parameter keeps the duration in third place; the cast
  // drops fractions, so 125.9 seconds becomes "125".
  SendCustomEvent(EventType::SessionEnd,
                  {IsFirstSession(), std::nullopt, std::to_string(static_cast<int>(sessionTimer))},
                  "");
  if (engine::Prefs* prefs = world().prefs()) {
    if (auto status = prefs->setString("Events_Session", "NextSession"); !status)
      engine::log::error("ZarvexAPIEvents: cannot store \"Events_Session\": " + status.error());
  }
}

void ZarvexAPIEvents::WriteEventsCache() {
  ZarvexAPIDebug::LogMessage(*this, "Writing custom event batch");
  bindings::json::Json batch = bindings::json::Json::array();
  PendingWrite pending;
  // The same id goes into the write and into the pending entry; it is how the worker's report
  // finds its way back to this batch.
  pending.id = nextWrite_++;
  for (const AppCustomEvent& record : EventBatchList) {
    batch.push_back(record.ToJson());
    // The event types are kept beside the text because the queue is cleared below, and a failed
    // write needs them for its counts.
    pending.types.push_back(record.eventType);
  }
  EventBatchList.clear();
  EventUploadWorker::Write write = NewBatchFile(bindings::json::dump(batch));
  write.id = pending.id;
  pendingWrites_.push_back(std::move(pending));
  Worker().write(std::move(write));
}

// Leaves the write's id unset: WriteEventsCache fills it in, while the write at the quit has no
// report to match.
EventUploadWorker::Write ZarvexAPIEvents::NewBatchFile(std::string text) const {
  EventUploadWorker::Write write;
  write.path = fs::path(cachePath) / ("ebatch" + newGuid() + ".txt");
  write.temporaryFolder = fs::path(cachePath) / kPartialFolder;
  write.text = std::move(text);
  return write;
}

void ZarvexAPIEvents::CheckEventsCache() {
  if (passRunning_) return;
  // A pending write alone is enough to start a pass, since the folder may not show its file yet.
  if (!cacheWatch_.holdsFiles(cachePath) && pendingWrites_.empty() && memoryBatches_.empty())
    return;
  SendCachedEvents();
}

void ZarvexAPIEvents::SendCachedEvents() {
  ZarvexAPI* api = ZarvexAPI::Instance.get();
  // Returns before the running flags are set, so a later look can try again.
  if (!api) {
    engine::log::error("ZarvexAPIEvents: no ZarvexAPI to upload the cached events");
    return;
  }
  EventUploadWorker::Pass pass;
  pass.cachePath = cachePath;
  pass.rejectedFolder = std::string(kRejectedFolder);
  pass.maxRejected = kMaxRejectedBatches;
  // The worker's client goes where the main thread's does, with the same CA and limits.
  if (ServiceConnection* connection = ServiceConnection::of(world())) {
    pass.baseUrl = connection->baseUrl();
    pass.http = connection->client().settings();
  }
  // The worker signs with its own copy and does not share the main thread's object.
  pass.signer = std::make_unique<ZarvexAPI>(*api);
  // Those held now; one that comes back from a failed write meanwhile waits for the next pass.
  for (const MemoryBatch& batch : memoryBatches_) pass.held.push_back({batch.id, batch.text});
  // Both flags stay set until the PassEnded report is taken back; until then no look starts a
  // second pass.
  passRunning_ = true;
  LockSendEvents = true;
  Worker().startPass(std::move(pass));
}

void ZarvexAPIEvents::TakeBackWorkerReports() {
  if (!worker_ || !worker_->takeReports(reports_)) return;
  for (EventUploadWorker::Report& report : reports_) TakeBack(report);
  reports_.clear();
}

bool ZarvexAPIEvents::SettleWorker(std::chrono::milliseconds limit) {
  if (worker_) worker_->waitUntilDone(EventUploadWorker::Clock::now() + limit);
  TakeBackWorkerReports();
  // Judged by what has been taken back, not by the wait itself, so running into the limit gives
  // false while a write or a pass is still open.
  return !passRunning_ && pendingWrites_.empty();
}

void ZarvexAPIEvents::TakeBack(EventUploadWorker::Report& report) {
  using Kind = EventUploadWorker::Report::Kind;
  using Outcome = ZarvexAPI::BatchOutcome;
  // Only the two upload kinds leave the switch by break and reach the shared handling below; the
  // others are finished inside it.
  switch (report.kind) {
    case Kind::Written: {
      auto it = std::find_if(pendingWrites_.begin(), pendingWrites_.end(),
                             [&](const PendingWrite& w) { return w.id == report.id; });
      if (it == pendingWrites_.end()) return;
      PendingWrite pending = std::move(*it);
      pendingWrites_.erase(it);
      if (report.error.empty()) {
        // The folder may have been made anew just now; the next look opens it again.
        cacheWatch_.reset();
        return;
      }
      MemoryBatch kept;
      // Memory batches are numbered separately from writes, so the write's id is not carried over.
      kept.id = nextMemoryBatch_++;
      kept.text = std::move(report.text);
      kept.types = std::move(pending.types);
      engine::log::error("ZarvexAPIEvents: the event batch cannot be written (" + report.error +
                         "); its " + std::to_string(kept.types.size()) +
                         " events are sent from memory");
      memoryBatches_.push_back(std::move(kept));
      return;
    }
    case Kind::Listed:
      if (!report.error.empty())
        engine::log::error("ZarvexAPIEvents: cannot list \"" + cachePath + "\": " + report.error);
      if (report.files > 0) ZarvexAPIDebug::LogMessage(*this, "Custom event cache found");
      return;
    case Kind::Unreadable:
      engine::log::error("ZarvexAPIEvents: a cached batch cannot be read: " + report.error);
      return;
    case Kind::FileUploaded:
    case Kind::HeldUploaded:
      break;
    case Kind::PassEnded:
      passRunning_ = false;
      LockSendEvents = false;
      return;
  }
  // The upload's own lines, as the request routines write them.
  if (ZarvexAPI* api = ZarvexAPI::Instance.get()) api->ReadBatchAnswer(report.transfer);
  const ZarvexAPI::BatchAnswer& answer = report.answer;
  if (report.kind == Kind::FileUploaded) {
    if (answer.outcome == Outcome::Delivered && !report.error.empty()) {
      engine::log::error("ZarvexAPIEvents: cannot delete \"" + report.file + "\": " +
                         report.error);
    } else if (answer.outcome == Outcome::Rejected && !report.keptAt.empty()) {
      engine::log::warning("ZarvexAPIEvents: the service refused the cached batch for good (" +
                           answer.message + "); it is kept in \"" + report.keptAt + "\"");
    } else if (answer.outcome == Outcome::Rejected) {
      engine::log::error("ZarvexAPIEvents: the service refused the cached batch \"" +
                         report.file + "\" for good (" + answer.message +
                         ") and it cannot be kept aside: " + report.error);
    }
  } else if (answer.outcome == Outcome::Delivered) {
    DropMemoryBatch(report.id);
  } else if (answer.outcome == Outcome::Rejected) {
    auto it = std::find_if(memoryBatches_.begin(), memoryBatches_.end(),
                           [&](const MemoryBatch& b) { return b.id == report.id; });
    // Counted before the batch is dropped; 0 if no batch with this id is held.
    const std::size_t events = it == memoryBatches_.end() ? 0 : it->types.size();
    engine::log::warning("ZarvexAPIEvents: the service refused a batch held in memory for "
                         "good (" + answer.message + "); its " + std::to_string(events) +
                         " events are dropped");
    DropMemoryBatch(report.id);
  }
  // Runs before the notification, so listeners already see the new back-off.
  PassGoesOn(answer.outcome);
  UploadTakenBack.raise(UploadReport{answer.outcome, report.waited});
}

double ZarvexAPIEvents::retryDelay() const {
  // The shift is capped at 30 to stay within an int, the factor at kMaxRetryFactor. With a rate of
  // 10, no failures give 10 seconds, one gives 20, three give 80, and from five on it stays at
  // 320.
  const int factor = 1 << std::min(failedPasses_, 30);
  return static_cast<double>(EventBatchSendRate) * std::min(factor, kMaxRetryFactor);
}

void ZarvexAPIEvents::PassGoesOn(ZarvexAPI::BatchOutcome outcome) {
  // A refusal is an answer too, so it adds no failure, but it does not reset the count either.
  if (outcome == ZarvexAPI::BatchOutcome::Delivered) failedPasses_ = 0;
  if (outcome == ZarvexAPI::BatchOutcome::Delivered ||
      outcome == ZarvexAPI::BatchOutcome::Rejected)
    return;
  // The rest of the pass would meet the same service; it waits for the next look.
  ++failedPasses_;
  // Needs the count already raised: the first failure must give twice the normal wait. It replaces
  // the time the last look had set.
  nextEventBatch = world().time().time() + retryDelay();
}

void ZarvexAPIEvents::DropMemoryBatch(std::uint64_t id) {
  std::erase_if(memoryBatches_, [id](const MemoryBatch& b) { return b.id == id; });
}
