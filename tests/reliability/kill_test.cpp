// The event path killed with SIGKILL at chosen moments (right after a batch was announced for
// writing, right after it was written, right after the service stored an upload whose answer
// is still on its way, or in the middle of queueing), 20 times, started again each time, and
// finally run once to upload what is left. After every kill each file in the cache folder must
// be one whole batch; at the end every event that left memory must be at the service or still
// cached, a batch cut at its write must be whole or nowhere, and nothing unannounced may appear.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "tests/reliability/event_path_fixture.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

enum class Moment { AfterIntent, AfterWritten, AfterUploadStored, AfterQueued };

const char* momentName(Moment m) {
  switch (m) {
    case Moment::AfterIntent: return "after a batch was announced";
    case Moment::AfterWritten: return "after a batch was written";
    case Moment::AfterUploadStored: return "after the service stored an upload";
    case Moment::AfterQueued: return "while queueing";
  }
  return "";
}

using KillTest = EventPathTest;

TEST_F(KillTest, TwentyKillsLeaveOnlyWholeBatchesAndLoseNothingThatLeftMemory) {
  constexpr int kKills = 20;
  const ChildFolder child = folder("killed");
  JournalReader journal(child.journal().string());
  // Seeded, so every run of the test uses the same schedule of moments.
  std::mt19937 random(12);
  int kills = 0;
  int corrupt = 0;
  int unfinishedWrites = 0;
  std::map<Moment, int> moments;
  const auto started = std::chrono::steady_clock::now();

  for (int run = 0; run < kKills; ++run) {
    const auto moment = static_cast<Moment>(random() % 4);
    const std::size_t k = 1 + random() % 5;
    const std::int64_t queued = 20 + random() % 500;
    journal.update();
    const std::size_t intents = journal.state().intents.size();
    const std::size_t written = journal.state().written.size();
    const std::size_t stored = service_->batchesReceived();
    const std::int64_t first = (run + 1) * 1'000'000;

    auto process = spawn(child, {"--mode", "produce", "--first-id", std::to_string(first),
                                 "--per-frame", "10", "--batch", "50", "--send-rate", "0.05"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (bool reached = false; !reached;) {
      ASSERT_TRUE(process->running()) << "run " << run << "\n" << childReport(child);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "run " << run << " never came " << momentName(moment) << "\n"
          << childReport(child);
      journal.update();
      const JournalState& s = journal.state();
      switch (moment) {
        case Moment::AfterIntent: reached = s.intents.size() >= intents + k; break;
        case Moment::AfterWritten: reached = s.written.size() >= written + k; break;
        case Moment::AfterUploadStored: reached = service_->batchesReceived() >= stored + k; break;
        case Moment::AfterQueued:
          reached = s.runFirst == first && s.lastProduced - first + 1 >= queued;
          break;
      }
      if (!reached) std::this_thread::sleep_for(1ms);
    }
    process->kill();
    ++kills;
    ++moments[moment];

    journal.update();
    for (const auto& file : cachedFiles(child)) {
      const CachedBatch batch = readCachedBatch(file, journal.state());
      if (!batch.complete) {
        ++corrupt;
        ADD_FAILURE() << "after kill " << kills << " (" << momentName(moment) << ") "
                      << file.filename() << " " << batch.problem;
      }
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(child.cache() / ".partial", ec), end;
         !ec && it != end; it.increment(ec))
      ++unfinishedWrites;
  }

  // One more start, killed by nobody, uploads what the kills left behind.
  auto drain = spawn(child, {"--mode", "drain", "--first-id", "0"});
  ASSERT_EQ(drain->wait(30s), 0) << childReport(child);
  journal.update();
  const JournalState& s = journal.state();
  ASSERT_EQ(journal.unreadLines(), 0u);

  const std::map<std::int64_t, int> stored = storedIds();
  std::set<std::int64_t> present;
  int storedAgain = 0;
  for (const auto& [id, times] : stored) {
    present.insert(id);
    storedAgain += times - 1;
  }
  std::size_t cached = 0;
  for (const auto& file : cachedFiles(child)) {
    for (std::int64_t id : readCachedBatch(file, s).ids) {
      present.insert(id);
      ++cached;
    }
  }

  std::set<std::int64_t> announced;
  for (const IdRange& r : s.intents)
    for (std::int64_t id = r.first; id <= r.last; ++id) announced.insert(id);
  std::int64_t leftMemory = 0;
  std::int64_t lostAfterWrite = 0;
  for (const IdRange& r : s.written) {
    leftMemory += r.size();
    for (std::int64_t id = r.first; id <= r.last; ++id) lostAfterWrite += !present.count(id);
  }
  int cutAtWrite = 0;
  int cutAtWritePresent = 0;
  for (const IdRange& r : s.inDoubt()) {
    std::int64_t found = 0;
    for (std::int64_t id = r.first; id <= r.last; ++id) found += present.count(id);
    EXPECT_TRUE(found == 0 || found == r.size())
        << "the batch " << r.first << ".." << r.last << " cut at its write is partly there: "
        << found << " of " << r.size();
    ++cutAtWrite;
    if (found == r.size()) {
      ++cutAtWritePresent;
      leftMemory += r.size();
    }
  }
  std::size_t unannounced = 0;
  for (std::int64_t id : present) unannounced += !announced.count(id);
  const std::int64_t lostInMemory = s.producedCount - leftMemory;

  std::printf(
      "kill harness: %d kills (%d %s, %d %s, %d %s, %d %s) in %.1f s\n"
      "  corrupt batch files after a kill: %d; unfinished writes left in .partial: %d\n"
      "  events produced %lld = stored %zu + still cached %zu + lost in memory at a kill %lld\n"
      "  stored again (re-sent after a kill before the file was deleted): %d\n"
      "  batches cut at their write: %d (%d whole in the cache, %d never written)\n",
      kills, moments[Moment::AfterIntent], momentName(Moment::AfterIntent),
      moments[Moment::AfterWritten], momentName(Moment::AfterWritten),
      moments[Moment::AfterUploadStored], momentName(Moment::AfterUploadStored),
      moments[Moment::AfterQueued], momentName(Moment::AfterQueued),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
      corrupt, unfinishedWrites, static_cast<long long>(s.producedCount), stored.size(), cached,
      static_cast<long long>(lostInMemory), storedAgain, cutAtWrite, cutAtWritePresent,
      cutAtWrite - cutAtWritePresent);

  EXPECT_EQ(kills, kKills);
  EXPECT_EQ(corrupt, 0);
  EXPECT_EQ(lostAfterWrite, 0) << "events that were on the disk went missing";
  EXPECT_EQ(unannounced, 0u) << "events arrived that were never handed to the cache";
  EXPECT_EQ(static_cast<std::int64_t>(present.size()), s.producedCount - lostInMemory);
  EXPECT_EQ(cached, 0u) << "the last start left batches behind";
  EXPECT_GT(stored.size(), 0u);
}

}  // namespace
}  // namespace reliability
