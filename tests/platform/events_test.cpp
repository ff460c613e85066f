// Usage events: the record, sessions across runs, batch files written whole and owner-only,
// what each answer to an upload does to its file, retries that back off, and one cache pass at
// a time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "bindings/json.h"
#include "platform/file_store.h"
#include "platform/utc_clock.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

using bindings::json::Json;

UtcClock::TimePoint fixedTime() {
  return UtcClock::TimePoint(std::chrono::milliseconds(1551949502041));
}

TEST(EventRecord, NamesEveryMemberInOrderWithAbsentTextsAsNull) {
  UtcClock::Override clock(fixedTime);
  ZarvexAPI::resetProcessState();
  ZarvexAPI::DeviceToken = "tok";
  ZarvexAPI::SessionGuid = "sess";
  ZarvexAPIEvents events;
  events.SendCustomEvent(EventType::Registration, {"Button", "Click", "Login"}, "");
  ASSERT_EQ(events.EventBatchList.size(), 1u);
  EXPECT_EQ(bindings::json::dump(events.EventBatchList[0].ToJson()),
            R"({"deviceToken":"tok","eventType":27,"sessionGuid":"sess","appId":null,)"
            R"("installationGuid":null,"userGuid":null,"advGuid":"","googleCID":null,)"
            R"("param1":"Button","param2":"Click","param3":"Login","param4":null,"param5":null,)"
            R"("param6":null,"param7":null,"param8":null,"param9":null,"param10":null,)"
            R"("createdAt":"2019-03-07T09:05:02.041Z"})");
  ZarvexAPI::resetProcessState();
}

TEST(EventRecord, KeepsTheFirstTenParametersOfALongerList) {
  ZarvexAPIEvents events;
  std::vector<std::optional<std::string>> params;
  for (int i = 1; i <= 12; ++i) params.push_back(numbered("p", i));
  events.SendCustomEvent(EventType::Common, params, "");
  const Json record = events.EventBatchList.at(0).ToJson();
  EXPECT_EQ(record["param10"], "p10");
  EXPECT_FALSE(record.contains("param11"));
}

class EventsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
    server.answer("/v3/events/batch", {201, R"({"status":"success"})", {}});
  }
  // A run with the network up: the start-up has pinged, and the first (empty) look into the
  // cache folder has passed.
  void onlineRun(StartScene layout = {}) {
    makeWorld();
    connect(server.baseUrl(), server.caFile());
    openStartScene(layout);
    ASSERT_TRUE(runUntil([&] { return ZarvexAPI::NetworkAvailable; }));
    runFrames(2);
  }
  void queue(int n) {
    for (int i = 0; i < n; ++i) events->SendCustomEvent(EventType::Common, {numbered("e", i)}, "");
  }
  // Empties the list into a batch file and waits until the worker has written it.
  void writeBatch() {
    events->WriteEventsCache();
    EXPECT_TRUE(events->SettleWorker());
    EXPECT_TRUE(events->EventBatchList.empty());
  }
  std::vector<Json> uploadedBatches() const {
    std::vector<Json> out;
    for (const auto& r : server.requestsTo("/v3/events/batch"))
      out.push_back(bindings::json::parse(r.body).value_or(Json()));
    return out;
  }
  // Writes a batch of `n` events and runs one cache pass over it; the batch file's path.
  std::filesystem::path writeAndPass(int n) {
    queue(n);
    writeBatch();
    const auto file = batchFiles().at(0);
    events->CheckEventsCache();
    EXPECT_TRUE(runUntil([&] { return !events->CachePassRunning(); }, 200));
    return file;
  }
  static std::vector<std::string> eventTypes(const Json& batch) {
    std::vector<std::string> out;
    for (const auto& e : batch)
      out.push_back(std::to_string(e["eventType"].get<int>()) + ":" +
                    e["param1"].get<std::string>());
    return out;
  }

  ScriptedServer server;
};

TEST_F(EventsTest, SessionsAreFirstUntilTheFirstQuitAndNextAfterwards) {
  makeWorld();
  openStartScene({.events = true, .ads = false, .progress = false});
  events->StartSessionEvent();
  runFrames(150);  // 2.5 s of game time
  endRun();
  ASSERT_EQ(batchFiles().size(), 1u);
  const Json first = bindings::json::parse(*readWholeFile(batchFiles()[0])).value();
  EXPECT_THAT(eventTypes(first), ::testing::ElementsAre("5:FirstSession", "6:FirstSession"));
  EXPECT_EQ(first[1]["param3"], "2");
  EXPECT_TRUE(first[1]["param2"].is_null());
  std::filesystem::remove(batchFiles()[0]);

  makeWorld();
  openStartScene({.events = true, .ads = false, .progress = false});
  events->StartSessionEvent();
  endRun();
  ASSERT_EQ(batchFiles().size(), 1u);
  const Json second = bindings::json::parse(*readWholeFile(batchFiles()[0])).value();
  EXPECT_THAT(eventTypes(second), ::testing::ElementsAre("5:NextSession", "6:NextSession"));
}

TEST_F(EventsTest, AFullListIsWrittenAsOneOwnerOnlyBatchFileWhileTheNetworkIsUp) {
  onlineRun({.maxEventBatchSize = 5, .eventBatchSendRate = 1000.0f});
  queue(4);
  runFrames(2);
  EXPECT_TRUE(batchFiles().empty());
  queue(1);
  runFrames(1);
  ASSERT_EQ(batchFiles().size(), 1u);
  EXPECT_TRUE(events->EventBatchList.empty());
  const std::string name = batchFiles()[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("ebatch[0-9a-f-]{36}\\.txt"))) << name;
  const Json batch = bindings::json::parse(*readWholeFile(batchFiles()[0])).value();
  EXPECT_EQ(batch.size(), 5u);
  struct stat info {};
  ASSERT_EQ(::stat(batchFiles()[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing half-written is left where the uploads look.
  EXPECT_TRUE(std::filesystem::is_empty(dataPath() / "Cache" / ZarvexAPIEvents::kPartialFolder));
}

TEST_F(EventsTest, WithoutTheNetworkEventsStayInMemoryAndAreWrittenAtQuit) {
  DeadPort refused(false);
  makeWorld();
  connect(refused.baseUrl());
  openStartScene({.maxEventBatchSize = 2});
  queue(5);
  runFrames(120);
  EXPECT_FALSE(ZarvexAPI::NetworkAvailable);
  EXPECT_TRUE(batchFiles().empty());
  EXPECT_EQ(events->EventBatchList.size(), 5u);
  endRun();
  ASSERT_EQ(batchFiles().size(), 1u);
  EXPECT_EQ(bindings::json::parse(*readWholeFile(batchFiles()[0]))->size(), 6u);
}

TEST_F(EventsTest, ABatchIsUploadedAsOneSignedArrayAndDeletedOnSuccess) {
  onlineRun({.eventBatchSendRate = 1.0f});
  queue(5);
  writeBatch();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 200));
  ASSERT_EQ(uploadedBatches().size(), 1u);
  EXPECT_EQ(uploadedBatches()[0].size(), 5u);
  const RecordedRequest r = server.requestsTo("/v3/events/batch").at(0);
  EXPECT_EQ(r.header("Authorization"),
            expectedAuthorization(clientId, secret, "POST", "/v3/events/batch", "", r.body,
                                  headerTimestamp(r.header("Authorization"))));
  EXPECT_FALSE(events->LockSendEvents);
}

TEST_F(EventsTest, EachAnswerDecidesWhetherTheBatchIsDeletedKeptOrMovedAside) {
  enum class Fate { Deleted, Kept, MovedAside };
  struct Case {
    ScriptedAnswer answer;
    Fate fate;
  };
  const Case cases[] = {
      {{200, R"({"status":"success","data":{"stored":2}})", {}}, Fate::Deleted},
      {{500, R"({"status":"error","message":"DatabaseError"})", {}}, Fate::Kept},
      {{503, R"({"status":"error","message":"ServiceUnavailable"})", {}}, Fate::Kept},
      {{401, R"({"status":"error","message":"RequestExpired"})", {}}, Fate::Kept},
      {{401, R"({"status":"error","message":"InvalidSign"})", {}}, Fate::Kept},
      {{404, R"({"status":"error","message":"NotFound"})", {}}, Fate::Kept},
      {{200, "<html>busy</html>", {}}, Fate::Kept},
      {{500, R"({"status":"error","message":null})", {}}, Fate::Kept},
      {{400, R"({"status":"error","message":"InvalidJsonData"})", {}}, Fate::MovedAside},
      {{413, R"({"status":"error","message":"PayloadTooLarge"})", {}}, Fate::MovedAside},
  };
  onlineRun({.eventBatchSendRate = 1000.0f});
  const std::filesystem::path rejected = dataPath() / "Cache" / ZarvexAPIEvents::kRejectedFolder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    server.answer("/v3/events/batch", c.answer);
    log_.clear();
    const auto file = writeAndPass(2);
    EXPECT_EQ(std::filesystem::exists(file), c.fate == Fate::Kept);
    const auto aside = rejected / file.filename();
    EXPECT_EQ(std::filesystem::exists(aside), c.fate == Fate::MovedAside);
    EXPECT_EQ(log_.countLevel(engine::LogLevel::Warning), c.fate == Fate::MovedAside ? 1u : 0u);
    // An answer that is no envelope is the one error line, written when it is taken back.
    EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), c.answer.body.starts_with("{") ? 0u : 1u);
    EXPECT_EQ(countLines("ZarvexAPI:/v3/events/batch:Status Code:" +
                         std::to_string(c.answer.status)),
              1u);
    if (c.fate == Fate::MovedAside) {
      struct stat info {};
      ASSERT_EQ(::stat(rejected.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u);
      EXPECT_EQ(readWholeFile(aside), server.requestsTo("/v3/events/batch").back().body);
    }
    std::filesystem::remove(file);
  }
}

TEST_F(EventsTest, RefusedBatchesKeptAsideAreCappedOldestFirst) {
  server.answer("/v3/events/batch", {400, R"({"status":"error","message":"InvalidJsonData"})", {}});
  onlineRun({.eventBatchSendRate = 1000.0f});
  const std::filesystem::path rejected = dataPath() / "Cache" / ZarvexAPIEvents::kRejectedFolder;
  std::filesystem::create_directories(rejected);
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (std::size_t i = 0; i < ZarvexAPIEvents::kMaxRejectedBatches; ++i) {
    const auto path = rejected / ("ebatch-old-" + numbered("", static_cast<int>(i)) + ".txt");
    std::ofstream(path) << "[]";
    std::filesystem::last_write_time(path, old + std::chrono::seconds(i));
  }
  const auto file = writeAndPass(2);
  std::size_t kept = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(rejected)) ++kept;
  EXPECT_EQ(kept, ZarvexAPIEvents::kMaxRejectedBatches);
  EXPECT_TRUE(std::filesystem::exists(rejected / file.filename()));
  EXPECT_FALSE(std::filesystem::exists(rejected / "ebatch-old-0.txt"));
  EXPECT_TRUE(std::filesystem::exists(rejected / "ebatch-old-1.txt"));
}

TEST_F(EventsTest, RetriesBackOffByDoublingUpToTheCapAndASuccessBringsTheRateBack) {
  constexpr float kRate = 0.25f;
  server.answer("/v3/events/batch", {500, R"({"status":"error","message":"DatabaseError"})", {}});
  onlineRun({.eventBatchSendRate = kRate});
  // Two files: a pass stops at the first one the service does not take, so each look makes one
  // try, at the older file.
  std::string older;
  for (int file = 0; file < 2; ++file) {
    queue(2);
    writeBatch();
    if (file == 0) older = readWholeFile(batchFiles().at(0)).value_or("");
  }
  // The game time of every answered upload.
  std::vector<double> attempts;
  auto watch = [&](std::size_t until) {
    return runSettledUntil(
        [&] {
          const std::size_t seen = countLines("ZarvexAPI:/v3/events/batch:Status Code:");
          while (attempts.size() < seen) attempts.push_back(world->time().time());
          return attempts.size() >= until;
        },
        6000);
  };
  ASSERT_TRUE(watch(8));
  std::vector<double> gaps;
  for (std::size_t i = 1; i < attempts.size(); ++i) gaps.push_back(attempts[i] - attempts[i - 1]);
  const double expected[] = {0.5, 1.0, 2.0, 4.0, 8.0, 8.0, 8.0};
  ASSERT_EQ(gaps.size(), std::size(expected));
  for (std::size_t i = 0; i < gaps.size(); ++i)
    EXPECT_NEAR(gaps[i], expected[i], 0.1) << "gap " << i;
  EXPECT_EQ(batchFiles().size(), 2u);
  for (const RecordedRequest& r : server.requestsTo("/v3/events/batch")) EXPECT_EQ(r.body, older);

  server.answer("/v3/events/batch", {200, R"({"status":"success"})", {}});
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 1000));
  server.answer("/v3/events/batch", {500, R"({"status":"error","message":"DatabaseError"})", {}});
  queue(2);
  writeBatch();
  attempts.clear();
  const std::size_t before = countLines("ZarvexAPI:/v3/events/batch:Status Code:");
  ASSERT_TRUE(runSettledUntil(
      [&] {
        const std::size_t seen = countLines("ZarvexAPI:/v3/events/batch:Status Code:") - before;
        while (attempts.size() < seen) attempts.push_back(world->time().time());
        return attempts.size() >= 2;
      },
      1000));
  EXPECT_NEAR(attempts[1] - attempts[0], 2 * kRate, 0.1);
}

TEST_F(EventsTest, ABatchWithoutAnswerStaysAndIsSentAgainAtALaterLook) {
  onlineRun({.eventBatchSendRate = 1.0f});
  queue(3);
  writeBatch();
  // The service goes away: the look finds the file, the upload gets no answer.
  connection.reset();
  DeadPort refused(false);
  connect(refused.baseUrl());
  ASSERT_TRUE(runUntil(
      [&] { return countLines("ZarvexAPI:Error processing /v3/events/batch") >= 2; }, 400));
  EXPECT_EQ(batchFiles().size(), 1u);
  EXPECT_FALSE(events->LockSendEvents);
  // It comes back: a later look delivers the same file.
  connection.reset();
  connect(server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 400));
  ASSERT_EQ(uploadedBatches().size(), 1u);
  EXPECT_EQ(uploadedBatches()[0].size(), 3u);
}

TEST_F(EventsTest, ALookWhileAPassIsUploadingStartsNoSecondPass) {
  onlineRun({.eventBatchSendRate = 1000.0f});
  for (int file = 0; file < 3; ++file) {
    queue(2);
    writeBatch();
  }
  events->CheckEventsCache();
  EXPECT_TRUE(events->CachePassRunning());
  events->CheckEventsCache();
  runFrames(1);
  events->CheckEventsCache();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty() && !events->CachePassRunning(); }, 400));
  EXPECT_EQ(uploadedBatches().size(), 3u);
  EXPECT_EQ(log_.count("ZarvexAPIEvents:Custom event cache found"), 1u);
}

TEST_F(EventsTest, WhatQuitWroteIsUploadedByTheNextRun) {
  {
    DeadPort refused(false);
    makeWorld();
    connect(refused.baseUrl());
    openStartScene();
    queue(2);
    runFrames(30);
    endRun();
  }
  ASSERT_EQ(batchFiles().size(), 1u);
  onlineRun();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty(); }, 200));
  ASSERT_EQ(uploadedBatches().size(), 1u);
  EXPECT_THAT(eventTypes(uploadedBatches()[0]),
              ::testing::ElementsAre("23:e0", "23:e1", "6:FirstSession"));
}

TEST_F(EventsTest, AHalfWrittenFileFromACrashIsNeverUploaded) {
  std::filesystem::create_directories(dataPath() / "Cache" / ZarvexAPIEvents::kPartialFolder);
  std::ofstream(dataPath() / "Cache" / ZarvexAPIEvents::kPartialFolder / ".ebatchx.txt.tmp")
      << "[{\"deviceToken\":";
  onlineRun({.eventBatchSendRate = 0.5f});
  runFrames(60);
  EXPECT_TRUE(server.requestsTo("/v3/events/batch").empty());
  EXPECT_TRUE(std::filesystem::is_empty(dataPath() / "Cache"));
}

// With "Cache" a file no batch file can be written: each batch is held in memory as the same
// text and uploaded by the passes under the rules of the files.
TEST_F(EventsTest, ABatchThatCannotBeWrittenIsSentFromMemoryByTheSameRules) {
  enum class Fate { Delivered, Kept, Dropped };
  struct Case {
    ScriptedAnswer answer;
    Fate fate;
  };
  const Case cases[] = {
      {{200, R"({"status":"success"})", {}}, Fate::Delivered},
      {{500, R"({"status":"error","message":"DatabaseError"})", {}}, Fate::Kept},
      {{401, R"({"status":"error","message":"RequestExpired"})", {}}, Fate::Kept},
      {{200, "<html>busy</html>", {}}, Fate::Kept},
      {{400, R"({"status":"error","message":"InvalidJsonData"})", {}}, Fate::Dropped},
  };
  std::filesystem::create_directories(dataPath());
  std::ofstream(dataPath() / "Cache") << "not a folder";
  onlineRun({.eventBatchSendRate = 1000.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    server.answer("/v3/events/batch", c.answer);
    log_.clear();
    const std::size_t sent = server.requestsTo("/v3/events/batch").size();
    queue(2);
    writeBatch();
    EXPECT_EQ(countLines("ZarvexAPIEvents: the event batch cannot be written"), 1u);
    EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 1u);
    ASSERT_EQ(events->MemoryBatches().size(), 1u);
    const std::string text = events->MemoryBatches()[0].text;
    events->CheckEventsCache();
    ASSERT_TRUE(runUntil([&] { return !events->CachePassRunning(); }, 200));
    const auto requests = server.requestsTo("/v3/events/batch");
    ASSERT_EQ(requests.size(), sent + 1);
    EXPECT_EQ(requests.back().body, text);
    EXPECT_EQ(bindings::json::parse(text)->size(), 2u);
    EXPECT_EQ(events->MemoryBatches().size(), c.fate == Fate::Kept ? 1u : 0u);
    EXPECT_EQ(log_.countLevel(engine::LogLevel::Warning), c.fate == Fate::Dropped ? 1u : 0u);
    if (c.fate != Fate::Kept) continue;
    // The service comes back: the next pass sends the same bytes and lets them go.
    server.answer("/v3/events/batch", {200, R"({"status":"success"})", {}});
    events->CheckEventsCache();
    ASSERT_TRUE(runUntil([&] { return !events->CachePassRunning(); }, 200));
    EXPECT_TRUE(events->MemoryBatches().empty());
    EXPECT_EQ(server.requestsTo("/v3/events/batch").back().body, text);
  }
  EXPECT_TRUE(events->LostEvents().empty());
}

// No frame runs after the quit: what memory holds then is sent and waited for on the spot, and
// counted as lost (one error line) when the service does not take it.
TEST_F(EventsTest, AtTheQuitWhatIsHeldInMemoryIsDeliveredOnTheSpotOrCountedAsLost) {
  struct Case {
    ScriptedAnswer answer;
    std::size_t lost;
  };
  const Case cases[] = {
      {{200, R"({"status":"success"})", {}}, 0},
      {{503, R"({"status":"error","message":"ServiceUnavailable"})", {}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body);
    std::filesystem::remove_all(dataPath());
    std::filesystem::create_directories(dataPath());
    std::ofstream(dataPath() / "Cache") << "not a folder";
    onlineRun({.eventBatchSendRate = 1000.0f});
    server.answer("/v3/events/batch", c.answer);
    log_.clear();
    const std::size_t sent = server.requestsTo("/v3/events/batch").size();
    queue(3);
    world->quit();
    EXPECT_EQ(events->LostEvents().size(), c.lost);
    const auto requests = server.requestsTo("/v3/events/batch");
    ASSERT_EQ(requests.size(), sent + 1);
    EXPECT_THAT(eventTypes(bindings::json::parse(requests.back().body).value()),
                ::testing::ElementsAre("23:e0", "23:e1", "23:e2", "6:FirstSession"));
    EXPECT_EQ(countLines("ZarvexAPIEvents: 4 events could be neither written nor delivered"),
              c.lost > 0 ? 1u : 0u);
    endRun();
  }
}

}  // namespace
}  // namespace platform_test
