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
// is still uploading starts nothing. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "platform/app_custom_event.h"
#include "platform/folder_watch.h"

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
  // Writes EventBatchList as a new batch file; false, with an error line, when it cannot (the
  // caller then keeps the events).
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

 protected:
  void onCreate() override;
  void onUpdate() override;
  void onApplicationQuit() override;

 private:
  void MoveAside(const std::string& file, const std::string& message);

  engine::RoutineRef cachePass_;
  // Passes in a row that ended on a kept batch.
  int failedPasses_ = 0;
  // The cheap look that comes first: the cache folder is nearly always empty.
  FolderWatch cacheWatch_;
};
