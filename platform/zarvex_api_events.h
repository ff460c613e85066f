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
// A batch that cannot be written (a full disk, "Cache" not a folder, no permission) is kept in
// memory as the same text, with one error line, and the cache passes upload it after the files,
// by the same rules (kept on no answer, a 5xx, "RequestExpired"; dropped on "success" or a
// refusal for good). At the quit what is still in memory is sent on the spot, waited for up to
// kQuitDeliverySeconds; what is then neither delivered nor written is lost, counted in
// LostEvents() with one error line. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "platform/app_custom_event.h"
#include "platform/folder_watch.h"
#include "platform/zarvex_api.h"

class ZarvexAPIEvents final : public engine::ComponentBase<ZarvexAPIEvents> {
 public:
  ZarvexAPIEvents() = default;
  // Copies carry the settings only.
  ZarvexAPIEvents(const ZarvexAPIEvents& other);

  static inline engine::Ref<ZarvexAPIEvents> Instance;

  // Settings, given by the scene: events in memory at which they are written to a batch file,
  // and game seconds between two looks into the cache folder.
  int MaxEventBatchSize = 0;
  float EventBatchSendRate = 0.0f;

  // True while a batch upload is in flight.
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
  // Writes EventBatchList as a new batch file and empties the list. False when the file cannot
  // be written: the batch is then kept in memory to be uploaded from there (one error line).
  bool WriteEventsCache();
  // Starts a cache pass over every file in the cache folder, oldest first, unless one runs.
  void CheckEventsCache();
  engine::Routine SendCachedEvents(std::vector<std::string> eventCache);
  bool CachePassRunning() const { return cachePass_.running(); }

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
  // The longest the quit waits, in real time, for the batches held in memory to be answered.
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

 private:
  void MoveAside(const std::string& file, const std::string& message);
  // The outcome of one upload of a pass: ends the pass (false) when the batch is kept.
  bool PassGoesOn(ZarvexAPI::BatchOutcome outcome);
  void DropMemoryBatch(std::uint64_t id);
  // Empty when written; else why not.
  std::string WriteBatchFile(const std::string& text);
  void DeliverMemoryBatchesAtQuit();
  // The regular files of the cache folder, oldest first.
  std::vector<std::string> CachedFiles() const;

  engine::RoutineRef cachePass_;
  // Passes in a row that ended on a kept batch.
  int failedPasses_ = 0;
  // The cheap look that comes first: the cache folder is nearly always empty.
  FolderWatch cacheWatch_;
  std::vector<MemoryBatch> memoryBatches_;
  std::uint64_t nextMemoryBatch_ = 1;
  std::vector<EventType> lostEvents_;
};
