#pragma once
// The slow half of the usage-event cache, on a thread of its own so that a frame never waits
// for the disk or the service: writing batch files (each flushed to the disk), and the cache
// passes (each file read, signed, posted and its answer judged, then deleted, moved aside or
// kept; then the batches held in memory). It has its own HTTP client and its own signer and
// writes no log line: what it did comes back as reports, which ZarvexAPIEvents takes back on
// the main thread in its frame, where the log lines are written and the back-off and the
// batches held in memory follow from them.
//
// Order: writes come first. They are done in the order handed over, before a pass begins and
// between the uploads of a running pass, so a pass handed over after a write finds its file
// and a long upload never holds a batch back from the disk. One pass at a time; it goes
// through the files oldest first and stops at the first batch the service does not take.
//
// The thread starts with the object and is joined by stop() or the destructor; no request of
// its client outlives it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bindings/http.h"
#include "platform/zarvex_api.h"

class EventUploadWorker {
 public:
  using Clock = std::chrono::steady_clock;

  // A batch file to write atomically: the text goes through `temporaryFolder` to `path`.
  struct Write {
    std::uint64_t id = 0;
    std::filesystem::path path;
    std::filesystem::path temporaryFolder;
    std::string text;
  };
  // A batch that could not be written, as the pass sends it.
  struct HeldBatch {
    std::uint64_t id = 0;
    std::string text;
  };
  struct Pass {
    std::filesystem::path cachePath;
    // Inside the cache folder: where refused batches go, and how many of them are kept.
    std::string rejectedFolder;
    std::size_t maxRejected = 0;
    std::string baseUrl;
    bindings::HttpSettings http;
    // A settings-only copy of the ZarvexAPI the batches are signed for; the worker's alone.
    std::unique_ptr<ZarvexAPI> signer;
    std::vector<HeldBatch> held;
  };

  struct Report {
    enum class Kind {
      Written,       // a Write: `error` empty when the file is on the disk, else `text` is back
      Listed,        // a pass looked into the folder: `files` found, `error` when it could not
      Unreadable,    // a cached `file` that could not be read (`error`); the pass goes on
      FileUploaded,  // a cached `file` was uploaded
      HeldUploaded,  // the held batch `id` was uploaded
      PassEnded,
    };
    Kind kind = Kind::PassEnded;
    std::uint64_t id = 0;
    std::string file;
    std::size_t files = 0;
    std::string error;
    std::string text;
    // An upload: the finished request, what it came to (ZarvexAPI::ReadBatchAnswer reads the
    // same from `transfer`, with its log lines), and how long its answer was waited for.
    std::shared_ptr<const bindings::HttpTransfer> transfer;
    ZarvexAPI::BatchAnswer answer;
    std::chrono::microseconds waited{0};
    // A refused file: where it is kept now (empty when it could not be kept and was removed;
    // `error` says why). A delivered file that could not be deleted: `error`.
    std::string keptAt;
  };

  EventUploadWorker();
  // stop() with the upload in flight cancelled at once.
  ~EventUploadWorker();
  EventUploadWorker(const EventUploadWorker&) = delete;
  EventUploadWorker& operator=(const EventUploadWorker&) = delete;

  void write(Write write);
  // At most one pass is handed over at a time: the next one after this one's PassEnded.
  void startPass(Pass pass);
  // Appends the reports ready so far to `out`, oldest first; false (allocating nothing) when
  // there is none.
  bool takeReports(std::vector<Report>& out);
  // True while something handed over is not done yet.
  bool busy() const;
  // Blocks until nothing handed over is left to do, or until `deadline`; true when done.
  bool waitUntilDone(Clock::time_point deadline);
  // Ends the thread and joins it: the writes handed over are done, a pass not yet begun ends
  // at once, a running one after the upload in flight, which is cancelled at `cancelAt`.
  void stop(Clock::time_point cancelAt);

 private:
  void run();
  void runPass(Pass& pass);
  // Writes handed over meanwhile, done now; called with the lock not held.
  void doWrites();
  // Uploads `text` and fills the upload members of `report`; `whileSent` runs once the request
  // is on its way.
  void upload(Pass& pass, const std::string& text, Report& report,
              const std::function<void()>& whileSent);
  void ensureClient(const bindings::HttpSettings& settings);
  void push(Report report);
  bool stopping() const;

  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Write> writes_;
  std::optional<Pass> pass_;
  bool writing_ = false;
  bool passing_ = false;
  bool stopping_ = false;
  std::optional<Clock::time_point> cancelAt_;
  std::vector<Report> reports_;
  // Replaced only by the worker thread, under the lock, so wake() can reach it from outside.
  std::unique_ptr<bindings::HttpClient> client_;
  std::thread thread_;
};

// What a finished batch upload came to, by the same rules as ZarvexAPI::ReadBatchAnswer but
// without its log lines, for the worker thread.
ZarvexAPI::BatchAnswer judgeBatchAnswer(
    const std::shared_ptr<const bindings::HttpTransfer>& transfer);

// The upload of one batch to the service at `baseUrl`, signed now by `signer`.
bindings::HttpRequest signedBatchRequest(ZarvexAPI& signer, const std::string& baseUrl,
                                        const std::string& text);

// The regular files of a cache folder, oldest first (ties by name); `error` says why the folder
// could not be listed, if it could not (a missing folder holds none).
std::vector<std::string> listCachedBatches(const std::filesystem::path& cachePath,
                                           std::string* error);

// Writes one batch file atomically and owner-only (the records carry the device token), making
// the folders it needs. Empty when written; otherwise why not.
std::string writeBatchFile(const EventUploadWorker::Write& write);
