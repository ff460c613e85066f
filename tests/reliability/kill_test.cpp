// The event path killed with SIGKILL at chosen moments (right after a batch was announced for
// writing, right after it was written, right after the service stored an upload whose answer
// is still on its way, or in the middle of queueing), 20 times, started again each time, and
// finally run once to upload what is left. Meanwhile the service answers the uploads with a
// seeded mix of success, 500, 503, "RequestExpired", garbage and a stall past the client's time
// limit (stored after the client gave up). After every kill each file in the cache folder must
// be one whole batch; at the end every event that left memory must be stored exactly once, a
// batch cut at its write must be whole or nowhere, and nothing unannounced may appear.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <random>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/file_store.h"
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

// The client's request time limit in these runs; the stall holds an upload for twice as long.
constexpr auto kTimeLimit = 200ms;

enum class Answer { Success, ServerError, Unavailable, Expired, Garbage, Stall };
constexpr Answer kAnswers[] = {Answer::Success, Answer::ServerError, Answer::Unavailable,
                               Answer::Expired, Answer::Garbage,     Answer::Stall};

const char* answerName(Answer a) {
  switch (a) {
    case Answer::Success:
      return "success";
    case Answer::ServerError:
      return "500";
    case Answer::Unavailable:
      return "503";
    case Answer::Expired:
      return "RequestExpired";
    case Answer::Garbage:
      return "garbage";
    case Answer::Stall:
      return "a stall past the time limit";
  }
  return "";
}

// Switches the service's answer to the uploads every few dozen ms, going through all of them in
// a seeded order, round after round, on a thread of its own; paused, the service answers
// normally.
class AnswerScript {
 public:
  AnswerScript(service::Service& service, std::atomic<std::int64_t>& clockOffset)
      : service_(service), clockOffset_(clockOffset), thread_([this] { loop(); }) {}
  ~AnswerScript() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    set(Answer::Success);
  }
  // How long each answer lasts; the two that hold a request last longer, so that an upload
  // arrives while they do even from a client backing off.
  static constexpr auto kWindow = 25ms;
  static constexpr auto kHeld = 60ms;
  static constexpr auto kStall = 120ms;
  // A whole round, and the time-out of a stall that came at its end.
  static constexpr auto kRound = kWindow * (std::size(kAnswers) - 2) + kHeld + kStall + kTimeLimit;

  void pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
    set(Answer::Success);
  }
  void resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
  }

 private:
  void loop() {
    std::mt19937 random(7);
    std::vector<Answer> round(std::begin(kAnswers), std::end(kAnswers));
    std::unique_lock lock(mutex_);
    for (std::size_t i = 0; !stopping_; ++i) {
      if (i % round.size() == 0) std::shuffle(round.begin(), round.end(), random);
      const Answer next = round[i % round.size()];
      // A 503 is the release of a held request: held for less than the time limit, it reaches
      // the client as an answer.
      const auto hold = next == Answer::Unavailable ? kHeld
                        : next == Answer::Stall     ? kStall
                                                    : kWindow;
      if (!paused_) set(next);
      changed_.wait_for(lock, hold, [this] { return stopping_; });
    }
  }
  void set(Answer answer) {
    service::Fault fault;
    fault.pathPrefix = "/v3/events/batch";
    switch (answer) {
      case Answer::Success:
        break;
      case Answer::ServerError:
        fault.kind = service::FaultKind::ServerError;
        fault.message = "DatabaseError";
        break;
      case Answer::Unavailable:
        fault.kind = service::FaultKind::NeverAnswer;
        break;
      case Answer::Expired:
        break;
      case Answer::Garbage:
        fault.kind = service::FaultKind::Garbage;
        break;
      case Answer::Stall:
        fault.kind = service::FaultKind::SlowAnswer;
        fault.delay = 2 * kTimeLimit;
        break;
    }
    // Ten minutes ahead: outside the service's window, every signed request is refused.
    clockOffset_ = answer == Answer::Expired ? 600 : 0;
    service_.setFault(fault);
  }

  service::Service& service_;
  std::atomic<std::int64_t>& clockOffset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool paused_ = true;
  std::thread thread_;
};

using KillTest = EventPathTest;

TEST_F(KillTest, TwentyKillsAmidFailingAnswersLeaveWholeBatchesAndStoreEachEventOnce) {
  constexpr int kKills = 20;
  writeSettings(kTimeLimit);
  const ChildFolder child = folder("killed");
  std::optional<AnswerScript> script;
  script.emplace(*service_, serviceClockOffset_);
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

    // The start-up's ping meets no failure (a refused ping ends the start-up); the mix starts
    // once the child is producing.
    script->pause();
    auto process = spawn(child, {"--mode", "produce", "--first-id", std::to_string(first),
                                 "--per-frame", "10", "--batch", "50", "--send-rate", "0.05"});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Each run meets a whole round of the mix before its moment may end it.
    std::optional<std::chrono::steady_clock::time_point> mixingSince;
    for (bool reached = false; !reached;) {
      ASSERT_TRUE(process->running()) << "run " << run << "\n" << childReport(child);
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "run " << run << " never came " << momentName(moment) << "\n"
          << childReport(child);
      journal.update();
      const JournalState& s = journal.state();
      if (!mixingSince && s.runFirst == first && s.lastProduced >= first) {
        script->resume();
        mixingSince = std::chrono::steady_clock::now();
      }
      switch (moment) {
        case Moment::AfterIntent: reached = s.intents.size() >= intents + k; break;
        case Moment::AfterWritten: reached = s.written.size() >= written + k; break;
        case Moment::AfterUploadStored: reached = service_->batchesReceived() >= stored + k; break;
        case Moment::AfterQueued:
          reached = s.runFirst == first && s.lastProduced - first + 1 >= queued;
          break;
      }
      reached = reached && mixingSince &&
                std::chrono::steady_clock::now() - *mixingSince >= AnswerScript::kRound;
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

  script.reset();
  // What the client saw, from its log: each kind of answer, and the time-outs.
  const std::string log = readWholeFile(child.log()).value_or("");
  auto seen = [&](std::string_view line) {
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  std::map<Answer, int> answers = {
      {Answer::Success, seen("ZarvexAPI:/v3/events/batch:Status Code:200")},
      {Answer::ServerError, seen("ZarvexAPI:/v3/events/batch:Status Code:500")},
      {Answer::Unavailable, seen("ZarvexAPI:/v3/events/batch:Status Code:503")},
      {Answer::Expired, seen("ZarvexAPI:RequestExpired")},
      {Answer::Garbage, seen("ZarvexAPI:/v3/events/batch: the answer is not a JSON object")},
      {Answer::Stall, seen("ZarvexAPI:Error processing /v3/events/batch:")}};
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
  auto answersOf = [&](Answer a) {
    auto it = answers.find(a);
    return it == answers.end() ? 0 : it->second;
  };
  // Every try, failed ones and repeats of stored batches included.
  auto uploads = [&] {
    std::size_t n = 0;
    for (const auto& r : service_->receivedRequests()) n += r.target == "/v3/events/batch";
    return n;
  };
  std::size_t unannounced = 0;
  for (std::int64_t id : present) unannounced += !announced.count(id);
  const std::int64_t lostInMemory = s.producedCount - leftMemory;

  std::printf(
      "kill harness: %d kills (%d %s, %d %s, %d %s, %d %s) in %.1f s\n"
      "  corrupt batch files after a kill: %d; unfinished writes left in .partial: %d\n"
      "  events produced %lld = stored %zu + still cached %zu + lost in memory at a kill %lld\n"
      "  stored twice: %d; uploads that reached the service %zu, for %zu batches stored\n"
      "  answers the client got: %d success, %d 500, %d 503, %d RequestExpired, %d garbage,\n"
      "  and %d uploads given up at the time limit\n"
      "  batches cut at their write: %d (%d whole in the cache, %d never written)\n",
      kills, moments[Moment::AfterIntent], momentName(Moment::AfterIntent),
      moments[Moment::AfterWritten], momentName(Moment::AfterWritten),
      moments[Moment::AfterUploadStored], momentName(Moment::AfterUploadStored),
      moments[Moment::AfterQueued], momentName(Moment::AfterQueued),
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), corrupt,
      unfinishedWrites, static_cast<long long>(s.producedCount), stored.size(), cached,
      static_cast<long long>(lostInMemory), storedAgain, uploads(), service_->batchesReceived(),
      answersOf(Answer::Success), answersOf(Answer::ServerError), answersOf(Answer::Unavailable),
      answersOf(Answer::Expired), answersOf(Answer::Garbage), answersOf(Answer::Stall), cutAtWrite,
      cutAtWritePresent, cutAtWrite - cutAtWritePresent);

  EXPECT_EQ(kills, kKills);
  EXPECT_EQ(corrupt, 0);
  EXPECT_EQ(lostAfterWrite, 0) << "events that were on the disk went missing";
  EXPECT_EQ(unannounced, 0u) << "events arrived that were never handed to the cache";
  EXPECT_EQ(static_cast<std::int64_t>(present.size()), s.producedCount - lostInMemory);
  EXPECT_EQ(cached, 0u) << "the last start left batches behind";
  EXPECT_EQ(storedAgain, 0) << "events were stored twice";
  EXPECT_FALSE(std::filesystem::exists(child.cache() / "rejected")) << "a good batch was refused";
  EXPECT_GT(stored.size(), 0u);
  for (Answer a : kAnswers) EXPECT_GT(answersOf(a), 0) << "the client never got " << answerName(a);
}

}  // namespace
}  // namespace reliability
