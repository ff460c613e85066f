#pragma once
// The journal through which the event-path child (event_path_child.cpp) tells the test what it
// did, one line per fact, appended to a file that outlives a SIGKILL:
//
//   start <id>             a run began; its events are numbered from <id> on
//   produced <id>          events up to <id> have been queued (in memory only)
//   intent <first> <last>  the queued events <first>..<last> are about to be written as a batch
//   written <first> <last> that batch file is on the disk (renamed into the cache folder): the
//                          events' worker wrote it and the main thread has taken that back
//   upload <microseconds>  one batch upload was answered, this long after it was sent
//   done <uploads>         the child finished on its own after <uploads> answered uploads
//
// "intent" and "written" lines are flushed to the disk before the child goes on, so the journal
// knows about every batch that may have reached the cache folder. A batch with an intent but no
// written line was being written at the kill, or written by the worker but not yet taken back
// (it may even have been uploaded meanwhile): it must be either whole in the folder (or at the
// service) or nowhere.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

struct IdRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t size() const { return last - first + 1; }
  friend bool operator==(const IdRange&, const IdRange&) = default;
};

class JournalWriter {
 public:
  // Opens `path` for appending, creating it; ok() is false when it cannot.
  explicit JournalWriter(const std::string& path);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  bool ok() const { return fd_ >= 0; }

  // Appends `line` and a line break in one write; with `durable`, also waits for the disk.
  void append(const std::string& line, bool durable);

 private:
  int fd_ = -1;
};

// What a journal says, read whole or as it grows. A last line without its line break (a write
// cut by the kill) is not read until it is complete.
struct JournalState {
  int runs = 0;
  std::int64_t runFirst = -1;      // first id of the latest run
  std::int64_t lastProduced = -1;  // highest id queued by the latest run, runFirst - 1 before any
  std::int64_t producedCount = 0;  // ids queued, over all runs
  std::vector<IdRange> intents;    // in the order announced
  std::vector<IdRange> written;
  std::vector<std::int64_t> uploadMicroseconds;
  std::optional<std::int64_t> doneUploads;

  // Intents without their written line.
  std::vector<IdRange> inDoubt() const;
};

class JournalReader {
 public:
  explicit JournalReader(std::string path) : path_(std::move(path)) {}
  // Reads what was appended since the last call; false when the file cannot be read.
  bool update();
  const JournalState& state() const { return state_; }
  // Lines that did not parse (a reader test would catch a writer that drifted).
  std::size_t unreadLines() const { return unreadLines_; }

 private:
  void parse(const std::string& line);

  std::string path_;
  std::uint64_t offset_ = 0;
  std::string partial_;
  JournalState state_;
  std::size_t unreadLines_ = 0;
};

}  // namespace reliability
