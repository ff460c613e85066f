// Every fault the reference service can put on, met by the client's start-up and by its event
// upload path, with a short request time limit: the start-up moves on where it may and stops
// where the client is meant to stop, no request outlives the time limit, and no batch file is
// deleted before the service has stored what it holds.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/file_store.h"
#include "tests/reliability/service_peer.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using service::Fault;
using service::FaultKind;
using bindings::json::Json;

constexpr auto kTimeLimit = 400ms;
// The client's cap on an answer body; the oversized fault answers more than this.
constexpr std::size_t kBodyCap = 64 * 1024;
// Time a request may take beyond the limit before it counts as a hang: frames, a TLS
// handshake and a loaded test machine. A held request the limit did not end would take the
// service's hang limit, a minute.
constexpr auto kSlack = 5s;

long long milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class FaultModeTest : public ServicePeerTest {
 protected:
  service::ServiceOptions options() override {
    service::ServiceOptions o = ServicePeerTest::options();
    // Longer than any wait here: only the client's own time limit may end a held request.
    o.hangLimit = 60s;
    return o;
  }
  void online(platform_test::StartScene layout = {}) {
    ServicePeerTest::online(engine::SystemLanguage::English, layout, kTimeLimit, kBodyCap);
  }
};

struct StartupCase {
  const char* name;
  Fault fault;
  bool movesOn;
  bool network;
  // The one error line of a start-up that stops on an answer it cannot use.
  const char* stopLine;
  friend void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }
};

class StartUpUnderFault : public FaultModeTest,
                          public ::testing::WithParamInterface<StartupCase> {};

// The fault covers every path, so the localization request that runs beside the ping meets it
// too. After the faulted run the fault is cleared and a second run uploads what the first one
// wrote at its quit: nothing queued in the faulted run is lost.
TEST_P(StartUpUnderFault, MovesOnOrStopsWithinTheTimeLimitAndLosesNoEvent) {
  const StartupCase& c = GetParam();
  service_->setFault(c.fault);
  online();
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(runUntil([&] { return idle() && (c.movesOn ? introLoaded() : true); }, 4000));
  const auto settled = std::chrono::steady_clock::now() - started;
  EXPECT_LT(settled, kTimeLimit + kSlack)
      << "a request outlived the time limit: " << milliseconds(settled) << " ms";
  runFrames(40 * 60);  // past the start-up's 30-second rule

  EXPECT_EQ(introLoaded(), c.movesOn);
  EXPECT_EQ(scene.adsCalls, c.movesOn ? 1 : 0);
  EXPECT_EQ(ZarvexAPI::NetworkAvailable, c.network);
  if (c.stopLine) {
    EXPECT_EQ(countLines(c.stopLine), 1u) << "the line of the stop";
  }
  const std::size_t queued = events->EventBatchList.size();
  EXPECT_EQ(queued, c.movesOn ? 2u : 0u) << "the session start and the gamepad event";
  endRun();

  service_->clearFault();
  const std::size_t before = service_->eventsStored();
  online();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty() && idle(); }, 600));
  const std::vector<int> types = storedTypes();
  std::vector<int> expected;
  if (c.movesOn) expected = {5, 26};
  expected.push_back(6);  // the session end the quit queued
  ASSERT_EQ(types.size(), before + expected.size());
  EXPECT_EQ(std::vector<int>(types.begin() + static_cast<long>(before), types.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StartUpUnderFault,
    ::testing::Values(
        StartupCase{"RefusedConnections", {.kind = FaultKind::Refuse}, true, false, nullptr},
        StartupCase{"ResetMidAnswer", {.kind = FaultKind::ResetMidAnswer}, true, false, nullptr},
        StartupCase{"NeverAnswered", {.kind = FaultKind::NeverAnswer}, true, false, nullptr},
        StartupCase{"SlowWithinTheLimit",
                    {.kind = FaultKind::SlowAnswer, .delay = 50ms},
                    true,
                    true,
                    nullptr},
        StartupCase{"SlowerThanTheLimit",
                    {.kind = FaultKind::SlowAnswer, .delay = 2 * kTimeLimit},
                    true,
                    false,
                    nullptr},
        StartupCase{"Garbage",
                    {.kind = FaultKind::Garbage},
                    false,
                    false,
                    "ZarvexAPI:/v3/_ping: the answer is not a JSON object"},
        StartupCase{"ServerErrorWithAnEnvelope",
                    {.kind = FaultKind::ServerError, .message = "InternalError"},
                    false,
                    false,
                    "ZarvexAPI:Server unavailable"},
        StartupCase{"BodyOverTheClientsCap",
                    {.kind = FaultKind::OversizedBody, .bodyBytes = 4 * kBodyCap},
                    false,
                    false,
                    "ZarvexAPI:/v3/_ping: answer not read: "},
        StartupCase{"ForeignLocation",
                    {.kind = FaultKind::ForeignLocation, .foreignBase = "https://127.0.0.2:1"},
                    true,
                    true,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Delivery {
  Once,               // delivered at the first try and deleted
  KeptUntilCleared,   // no answer, or a failure answer: the file stays and is delivered once the
                      // fault goes
  KeptAndStoredLate,  // the late answer was given up on but stored: sent again, stored once
};

struct UploadCase {
  const char* name;
  Fault fault;
  Delivery delivery;
  friend void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.name; }
};

class UploadUnderFault : public FaultModeTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadUnderFault, KeepsTheBatchUntilAnsweredWithinTheTimeLimit) {
  const UploadCase& c = GetParam();
  online({.eventBatchSendRate = 0.5f});
  ASSERT_TRUE(runUntil([&] { return ZarvexAPI::NetworkAvailable && idle(); }));
  for (int i = 0; i < 5; ++i)
    events->SendCustomEvent(EventType::Common, {platform_test::numbered("e", i)}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  events->EventBatchList.clear();
  Fault fault = c.fault;
  fault.pathPrefix = "/v3/events/batch";
  service_->setFault(fault);

  auto attempts = [&] {
    return countLines("ZarvexAPI:Error processing /v3/events/batch:") +
           countLines("ZarvexAPI:/v3/events/batch:Status Code:") +
           countLines("ZarvexAPI:/v3/events/batch: answer not read");
  };
  // Checked every frame: the file may go only once its five events are at the service.
  std::size_t deletedUnstored = 0;
  auto fileHeldOrStored = [&] {
    if (batchFiles().empty() && service_->eventsStored() < 5) ++deletedUnstored;
  };
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(runUntil(
      [&] {
        fileHeldOrStored();
        return attempts() >= 1 && !events->LockSendEvents;
      },
      2000));
  const auto held = std::chrono::steady_clock::now() - started;
  EXPECT_LT(held, kTimeLimit + kSlack)
      << "the upload held the cache longer than the time limit: " << milliseconds(held) << " ms";
  const bool kept = c.delivery == Delivery::KeptUntilCleared ||
                    c.delivery == Delivery::KeptAndStoredLate;
  EXPECT_EQ(batchFiles().size(), kept ? 1u : 0u);
  if (c.delivery != Delivery::Once) {
    EXPECT_EQ(service_->eventsStored(), 0u);
  }

  service_->clearFault();
  ASSERT_TRUE(runUntil(
      [&] {
        fileHeldOrStored();
        return batchFiles().empty() && idle();
      },
      4000));
  EXPECT_EQ(deletedUnstored, 0u) << "the batch file went before its events were stored";
  // The late answer's request may still be held by the service for its delay (nothing shows
  // when it ends); its copy and the one sent again are one batch.
  if (c.delivery == Delivery::KeptAndStoredLate)
    std::this_thread::sleep_for(2 * kTimeLimit + 200ms);
  EXPECT_EQ(service_->eventsStored(), 5u);
  EXPECT_EQ(service_->batchesReceived(), 1u);
  // An answer that cannot be read is the one error line.
  const bool unreadable =
      c.fault.kind == FaultKind::OversizedBody || c.fault.kind == FaultKind::Garbage;
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), unreadable ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UploadUnderFault,
    ::testing::Values(
        UploadCase{"RefusedConnections", {.kind = FaultKind::Refuse}, Delivery::KeptUntilCleared},
        UploadCase{"ResetMidAnswer", {.kind = FaultKind::ResetMidAnswer},
                   Delivery::KeptUntilCleared},
        UploadCase{"NeverAnswered", {.kind = FaultKind::NeverAnswer}, Delivery::KeptUntilCleared},
        UploadCase{"SlowWithinTheLimit", {.kind = FaultKind::SlowAnswer, .delay = 50ms},
                   Delivery::Once},
        UploadCase{"SlowerThanTheLimit", {.kind = FaultKind::SlowAnswer, .delay = 2 * kTimeLimit},
                   Delivery::KeptAndStoredLate},
        UploadCase{"Garbage", {.kind = FaultKind::Garbage}, Delivery::KeptUntilCleared},
        UploadCase{"ServerErrorWithAnEnvelope", {.kind = FaultKind::ServerError},
                   Delivery::KeptUntilCleared},
        UploadCase{"BodyOverTheClientsCap",
                   {.kind = FaultKind::OversizedBody, .bodyBytes = 4 * kBodyCap},
                   Delivery::KeptUntilCleared},
        UploadCase{"ForeignLocation",
                   {.kind = FaultKind::ForeignLocation, .foreignBase = "https://127.0.0.2:1"},
                   Delivery::Once}),
    [](const auto& info) { return std::string(info.param.name); });

// The uploads run on the events' worker, with a time limit here far past the quit's budget, so
// only the client can end the held upload: frames go on while it waits for the service, a batch
// written meanwhile reaches the disk before it ends, the quit waits for it no longer than its
// budget and keeps its file, and the next start delivers every batch once.
TEST_F(FaultModeTest, FramesGoOnWhileAnUploadIsHeldAndTheQuitWaitsNoLongerThanItsBudget) {
  constexpr auto kLongLimit = 20s;
  ServicePeerTest::online(engine::SystemLanguage::English, {.eventBatchSendRate = 1000.0f},
                          kLongLimit, kBodyCap);
  ASSERT_TRUE(runUntil([&] { return ZarvexAPI::NetworkAvailable && idle(); }));
  auto writeEvents = [&](int n) {
    for (int i = 0; i < n; ++i)
      events->SendCustomEvent(EventType::Common, {platform_test::numbered("e", i)}, "");
    events->WriteEventsCache();
  };
  writeEvents(3);
  ASSERT_TRUE(events->SettleWorker());
  service_->setFault({.kind = FaultKind::NeverAnswer, .pathPrefix = "/v3/events/batch"});
  events->CheckEventsCache();
  // Frames straight after one another, none waiting for the worker.
  for (int i = 0; i < 10; ++i) world->runFrame();
  EXPECT_TRUE(events->CachePassRunning());
  writeEvents(2);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (events->WritesPending() && std::chrono::steady_clock::now() < deadline) world->runFrame();
  EXPECT_FALSE(events->WritesPending()) << "the write waited for the held upload";
  EXPECT_TRUE(events->CachePassRunning());
  EXPECT_EQ(batchFiles().size(), 2u);

  const auto quitAt = std::chrono::steady_clock::now();
  endRun();
  const auto quitTook = std::chrono::steady_clock::now() - quitAt;
  EXPECT_LT(quitTook, std::chrono::duration<double>(ZarvexAPIEvents::kQuitDeliverySeconds) + 2s)
      << milliseconds(quitTook) << " ms";
  EXPECT_EQ(service_->eventsStored(), 0u);
  std::size_t cached = 0;
  for (const auto& file : batchFiles())
    cached += bindings::json::parse(readWholeFile(file).value_or("")).value_or(Json()).size();
  ASSERT_EQ(batchFiles().size(), 3u) << "the two batches and the quit's";

  service_->clearFault();
  online();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty() && idle(); }, 600));
  EXPECT_EQ(service_->eventsStored(), cached);
  EXPECT_EQ(service_->batchesReceived(), 3u);
}

// A world that goes without a quit (the process ending) ends the worker's held upload at once.
TEST_F(FaultModeTest, AWorldGoingMidUploadJoinsTheWorkerAtOnceAndKeepsTheFile) {
  ServicePeerTest::online(engine::SystemLanguage::English, {.eventBatchSendRate = 1000.0f}, 20s,
                          kBodyCap);
  ASSERT_TRUE(runUntil([&] { return ZarvexAPI::NetworkAvailable && idle(); }));
  events->SendCustomEvent(EventType::Common, {"e"}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  service_->setFault({.kind = FaultKind::NeverAnswer, .pathPrefix = "/v3/events/batch"});
  events->CheckEventsCache();
  world->runFrame();
  const auto goneAt = std::chrono::steady_clock::now();
  connection.reset();
  world = nullptr;
  phone.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - goneAt, 2s);
  EXPECT_EQ(batchFiles().size(), 1u);
}

}  // namespace
}  // namespace reliability
