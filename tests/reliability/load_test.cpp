// Load: 50 clients, each its own process with its own data folder, each queueing 2,000 events
// that go through the real cache and upload path to one service on loopback. Every event must
// be stored exactly once, and the service must have received exactly one batch per upload the
// clients saw answered. Prints the upload latencies the clients' event workers saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/reliability/event_path_fixture.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

using LoadTest = EventPathTest;

TEST_F(LoadTest, EventsOfManyClientsAreStoredExactlyOncePerAnsweredUpload) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitized build runs the same path about ten times slower; it checks it at a fifth of
  // the load, and the figures worth reading come from the normal build.
  constexpr std::size_t kClients = 10;
#else
  constexpr std::size_t kClients = 50;
#endif
  constexpr int kEvents = 2000;
  constexpr int kBatch = 100;
  // Clients start as others finish, so that this many talk to the service at any moment.
  constexpr std::size_t kAtOnce = 10;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + 55s;
  std::vector<ChildFolder> folders;
  std::vector<std::unique_ptr<ChildProcess>> clients;
  std::vector<bool> collected;
  std::vector<std::int64_t> latencies;
  std::int64_t answered = 0;
  std::size_t running = 0;
  for (std::size_t done = 0; done < kClients;) {
    while (clients.size() < kClients && running < kAtOnce) {
      const auto c = static_cast<std::int64_t>(clients.size());
      folders.push_back(folder("client" + std::to_string(c)));
      clients.push_back(spawn(folders.back(), {"--mode", "load", "--first-id",
                                               std::to_string((c + 1) * 1'000'000), "--events",
                                               std::to_string(kEvents), "--per-frame",
                                               std::to_string(kBatch), "--batch",
                                               std::to_string(kBatch), "--send-rate", "0.05",
                                               "--seconds", "50"}));
      collected.push_back(false);
      ++running;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << done << " clients finished in time";
    for (std::size_t c = 0; c < clients.size(); ++c) {
      if (collected[c] || clients[c]->running()) continue;
      collected[c] = true;
      --running;
      ++done;
      ASSERT_EQ(clients[c]->wait(1ms), 0) << "client " << c << "\n" << childReport(folders[c]);
      JournalReader journal(folders[c].journal().string());
      ASSERT_TRUE(journal.update());
      ASSERT_TRUE(journal.state().doneUploads);
      answered += *journal.state().doneUploads;
      const auto& mine = journal.state().uploadMicroseconds;
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    }
    std::this_thread::sleep_for(1ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::map<std::int64_t, int> stored = storedIds();
  std::size_t twice = 0;
  std::size_t foreign = 0;
  for (const auto& [id, times] : stored) {
    twice += times != 1;
    const std::int64_t client = id / 1'000'000 - 1;
    foreign += client < 0 || client >= static_cast<std::int64_t>(kClients) ||
               id % 1'000'000 >= kEvents;
  }
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) {
    if (latencies.empty()) return 0.0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1));
    return static_cast<double>(latencies[at]) / 1000.0;
  };
  std::printf(
      "load: %zu clients x %d events in %.1f s; %zu events stored (%zu not exactly once), "
      "%zu batches received, %lld uploads answered\n"
      "  upload latency over %zu uploads: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
      kClients, kEvents, seconds, stored.size(), twice, service_->batchesReceived(),
      static_cast<long long>(answered), latencies.size(), percentile(0.5), percentile(0.99),
      percentile(1.0));

  EXPECT_EQ(stored.size(), static_cast<std::size_t>(kClients * kEvents));
  EXPECT_EQ(twice, 0u);
  EXPECT_EQ(foreign, 0u);
  EXPECT_EQ(answered, static_cast<std::int64_t>(kClients) * kEvents / kBatch);
  EXPECT_EQ(service_->batchesReceived(), static_cast<std::size_t>(answered));
}

}  // namespace
}  // namespace reliability
