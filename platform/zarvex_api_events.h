#pragma once
// ZarvexAPIEvents: usage events of the application, gathered in memory, written as batch files
// into the cache folder ("/Cache" in the persistent data folder) and uploaded from there while
// the network is available, so events survive a missing network and a restart.
//
// What an upload's outcome does to its batch file:
// - "success": the service stored it; the file is deleted.
// - "InvalidJsonData" or "PayloadTooLarge": the service refuses these bytes for good; the file
//   moves to "/Cache/rejected" (owner-only, the oldest removed beyond kMaxRejectedBatches) with
//   one warning line, out of the uploads' way but not destroyed.
// - anything else (no answer, the time limit, a 5xx, "RequestExpired", "InvalidSign", an answer
//   that cannot be read): the file stays, the pass stops there, and the next look waits twice as
//   long as the last (from EventBatchSendRate up to kMaxRetryFactor times it); a success brings
//   it back to EventBatchSendRate. A batch sent again that the service had stored already is
//   answered "success" and stored once.
//
// Batch files ("ebatch" + GUID + ".txt", a JSON array of event records, UTF-8, owner-only) are
// written atomically: the text goes to a temporary file in "/Cache/.partial", is flushed and
// then renamed into the cache folder, so a crash never leaves half a batch to be uploaded and
// then deleted as delivered. One cache pass runs at a time: a look into the folder while a pass
// is still uploading starts nothing.
//
// The writes and the passes run on an EventUploadWorker of the component's own, so a frame
// never waits for the disk or the service and a pass sends each batch as soon as the last one
// is answered. The main thread hands work over and takes back what the worker did at the start
// of its frame (TakeBackWorkerReports), and that is where the log lines are written, the
// back-off is set and the batches held in memory change; until then a write counts as pending
// (WritesPending) and a pass as running (CachePassRunning, LockSendEvents). A driver that wants
// a run to repeat exactly (a stepped clock) calls SettleWorker between frames.
//
// A batch that cannot be written (a full disk, "Cache" not a folder, no permission) is kept in
// memory as the same text, with one error line, and the cache passes upload it after the files,
// by the same rules (kept on no answer, a 5xx, "RequestExpired"; dropped on "success" or a
// refusal for good). At the quit the worker finishes its writes and the upload in flight and is
// joined; what is still in memory is then sent on the spot, and the quit waits for both up to
// kQuitDeliverySeconds; what is then neither delivered nor written is lost, counted in
// LostEvents() with one error line. Main thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "platform/app_custom_event.h"
#include "platform/event_upload_worker.h"
#include "platform/folder_watch.h"
#include "platform/notification.h"
#include "platform/zarvex_api.h"

class ZarvexAPIEvents final : public engine::ComponentBase<ZarvexAPIEvents> {
 public:
  ZarvexAPIEvents() = default;
  // Copies carry the settings only.
  ZarvexAPIEvents(const ZarvexAPIEvents& other);
  ~ZarvexAPIEvents() override;

  static inline engine::Ref<ZarvexAPIEvents> Instance;

  // Settings, given by the scene: events in memory at which they are written to a batch file,
  // and game seconds between two looks into the cache folder.
  int MaxEventBatchSize = 0;
  float EventBatchSendRate = 0.0f;

  // True while a cache pass is uploading (from its hand-over to the worker until its end is
  // taken back).
  bool LockSendEvents = false;
  std::vector<AppCustomEvent> EventBatchList;
  std::string cachePath;
  // Game time of the next look into the cache folder.
  double nextEventBatch = 0.0;
  // Game seconds since Init.
  float sessionTimer = 0.0f;

  void Init();
  // Queues one event; parameters beyond the tenth are dropped, missing ones have no value.
  void SendCustomEvent(EventType eventType, std::vector<std::optional<std::string>> eventParams,
                       std::string advGuid);
  void StartSessionEvent();
  // "FirstSession" until the first quit, "NextSession" afterwards (stored as "Events_Session").
  std::string IsFirstSession();
  void EndSessionEvent();
  // Empties EventBatchList into a new batch file, written by the worker. When the file cannot
  // be written the batch is kept in memory, to be uploaded from there (one error line, once the
  // worker's report is taken back).
  void WriteEventsCache();
  // Unless a pass runs, starts one when the folder holds a file, a write is pending or a batch
  // is held in memory.
  void CheckEventsCache();
  // Hands the worker a pass over every file in the cache folder, oldest first, then over the
  // batches held in memory.
  void SendCachedEvents();
  bool CachePassRunning() const { return passRunning_; }
  // Batch files handed to the worker whose writing has not been taken back yet.
  bool WritesPending() const { return !pendingWrites_.empty(); }

  // What the worker did since the last call, taken back now: the log lines, the files' fates,
  // the back-off, the batches held in memory. Every frame does this first.
  void TakeBackWorkerReports();
  // Waits (at most `limit`) until the worker has done everything handed over, then takes it
  // back; true when nothing is left pending.
  bool SettleWorker(std::chrono::milliseconds limit = std::chrono::seconds(60));

  // Raised on the main thread for each batch upload taken back from the worker: what it came
  // to and how long the worker waited for its answer.
  struct UploadReport {
    ZarvexAPI::BatchOutcome outcome = ZarvexAPI::BatchOutcome::Unusable;
    std::chrono::microseconds waited{0};
  };
  Notification<const UploadReport&> UploadTakenBack;

  // Folder of the temporary files of batch writes, inside the cache folder.
  static constexpr std::string_view kPartialFolder = ".partial";
  // Folder of the batches the service refused for good, inside the cache folder, and how many
  // of them are kept.
  static constexpr std::string_view kRejectedFolder = "rejected";
  static constexpr std::size_t kMaxRejectedBatches = 20;
  // The longest wait between two looks after failed uploads, in EventBatchSendRates.
  static constexpr int kMaxRetryFactor = 32;
  // Game seconds from the end of a pass to the next look (EventBatchSendRate after a success).
  double retryDelay() const;
  // The longest the quit waits, in real time, for the worker's upload in flight and then for
  // the batches held in memory to be answered.
  static constexpr double kQuitDeliverySeconds = 2.0;

  // A batch that could not be written: its text, sent as it is on every try, and its events.
  struct MemoryBatch {
    std::uint64_t id = 0;
    std::string text;
    std::vector<EventType> types;
  };
  const std::vector<MemoryBatch>& MemoryBatches() const { return memoryBatches_; }
  // The events that were neither delivered nor written when the application quit.
  const std::vector<EventType>& LostEvents() const { return lostEvents_; }

 protected:
  void onCreate() override;
  void onUpdate() override;
  void onApplicationQuit() override;
  void onDestroy() override;

 private:
  EventUploadWorker& Worker();
  // Joins the worker (see EventUploadWorker::stop) and takes back what it did.
  void StopWorker(EventUploadWorker::Clock::time_point cancelAt);
  void TakeBack(EventUploadWorker::Report& report);
  // The outcome of one upload of a pass, taken back: a kept batch ended the pass and the next
  // look waits longer.
  void PassGoesOn(ZarvexAPI::BatchOutcome outcome);
  void DropMemoryBatch(std::uint64_t id);
  EventUploadWorker::Write NewBatchFile(std::string text) const;
  void DeliverMemoryBatchesAtQuit(EventUploadWorker::Clock::time_point deadline);

  // Made with the first hand-over.
  std::unique_ptr<EventUploadWorker> worker_;
  // Kept between frames, so taking back allocates nothing once it has grown.
  std::vector<EventUploadWorker::Report> reports_;
  struct PendingWrite {
    std::uint64_t id = 0;
    std::vector<EventType> types;
  };
  std::deque<PendingWrite> pendingWrites_;
  std::uint64_t nextWrite_ = 1;
  bool passRunning_ = false;
  // Passes in a row that ended on a kept batch.
  int failedPasses_ = 0;
  // The cheap look that comes first: the cache folder is nearly always empty.
  FolderWatch cacheWatch_;
  std::vector<MemoryBatch> memoryBatches_;
  std::uint64_t nextMemoryBatch_ = 1;
  std::vector<EventType> lostEvents_;
};
