#pragma once
// The reference service in the test's process, on loopback with its own CA, and the event path
// run in child processes against it (event_path_child, see its header comment). Each child
// gets a folder of its own under the test's temporary folder: the phone's files, the journal,
// the engine log and the output.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/json.h"
#include "engine/log.h"
#include "service/service.h"
#include "tests/support/client_fixture.h"
#include "tests/reliability/child_process.h"
#include "tests/reliability/event_journal.h"

namespace reliability {

struct ChildFolder {
  std::filesystem::path root;
  std::filesystem::path data() const { return root / "files"; }
  std::filesystem::path cache() const { return root / "files" / "Cache"; }
  std::filesystem::path journal() const { return root / "journal.txt"; }
  std::filesystem::path log() const { return root / "child.log"; }
  std::filesystem::path output() const { return root / "output.txt"; }
};

// What a file in the cache folder holds.
struct CachedBatch {
  bool complete = false;            // a JSON array of event records holding one whole intent
  std::vector<std::int64_t> ids;    // the numbered events in it, in file order
  std::string problem;              // why it is not complete
};

class EventPathTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ChildFolder folder(const std::string& name) const;
  // The children's settings file, with the request time limit they use.
  void writeSettings(std::chrono::milliseconds timeLimit);
  // Starts the child in `folder` with the given extra arguments (--mode and the like).
  std::unique_ptr<ChildProcess> spawn(const ChildFolder& folder,
                                      const std::vector<std::string>& args);
  // Numbered event id -> how many times the service stored it.
  std::map<std::int64_t, int> storedIds() const;
  // The regular files of a cache folder (not the folder of unfinished writes).
  static std::vector<std::filesystem::path> cachedFiles(const ChildFolder& folder);
  static CachedBatch readCachedBatch(const std::filesystem::path& file,
                                     const JournalState& journal);
  // The child's output and the end of its log, for a failure message.
  static std::string childReport(const ChildFolder& folder);

  platform_test::TempFolder temp_;
  // The service's own lines stay out of the test's output.
  engine::LogCapture log_;
  std::string secret_;
  // Seconds the service's clock runs ahead of the system's: far enough, and every signed request
  // is "RequestExpired".
  std::atomic<std::int64_t> serviceClockOffset_{0};
  std::unique_ptr<service::Service> service_;
  service::ServiceAddress address_;
  std::filesystem::path settingsFile_;
};

}  // namespace reliability
