// The reference service under the load of 1,000 simulated phones: each a start-up (ping and
// registration) and event batches, real signed requests over TLS, from a few client threads.
// Run against one zarvex-service process on SQLite, then 1, 2 and 4 processes on one PostgreSQL
// database (a throwaway cluster), all in one run. Prints events stored per second and the
// batch uploads' p50 and p99 latency as ratios to the SQLite process, and checks that every
// event is stored exactly once (a batch whose answer failed is sent again, to the next
// process, as a client keeping its batch does). Then the fault run: 4 processes on PostgreSQL,
// one killed with SIGKILL after a third of the phones and the database server restarted after
// two thirds; every event must be stored once or still be in its phone's cache, none twice.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "bindings/http.h"
#include "bindings/json.h"
#include "engine/log.h"
#include "service/loopback_certificate.h"
#include "service/store.h"
#include "tests/service/postgres_cluster.h"
#include "tests/service/signed_header.h"
#include "tests/support/temp_folder.h"

#ifndef ZARVEX_SERVICE_BINARY
#error "ZARVEX_SERVICE_BINARY must name the zarvex-service program"
#endif

namespace {

constexpr int kPhones = 1000;
constexpr int kBatchesPerPhone = 3;
constexpr int kEventsPerBatch = 20;
// Each keeps one connection to each process, below a process's worker threads.
constexpr int kClientThreads = 12;
constexpr int kExpectedEvents = kPhones * kBatchesPerPhone * kEventsPerBatch;

using Clock = std::chrono::steady_clock;
namespace json = bindings::json;

struct Process {
  pid_t pid = -1;
  std::string url;
};

// A zarvex-service child on `database`; its URL is read from its first line.
std::optional<Process> spawn(const std::string& database, const service::CertificateFiles& tls) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    if (std::FILE* quiet = std::fopen("/dev/null", "w")) ::dup2(::fileno(quiet), 2);
    ::setenv("ZARVEX_CLIENT_ID", service_test::kClientId, 1);
    ::setenv("ZARVEX_CLIENT_SECRET", service_test::kSecret, 1);
    ::execl(ZARVEX_SERVICE_BINARY, "zarvex-service", "--port", "0", "--db", database.c_str(),
            "--cert", tls.certFile.c_str(), "--key", tls.keyFile.c_str(), "--ca",
            tls.caFile.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::FILE* lines = ::fdopen(out[0], "r");
  char line[512];
  std::optional<Process> started;
  const std::string mark = "listening at ";
  while (lines && std::fgets(line, sizeof line, lines)) {
    std::string text(line);
    if (auto at = text.find(mark); at != std::string::npos) {
      std::string url = text.substr(at + mark.size());
      while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
      started = Process{pid, url};
      break;
    }
  }
  if (lines) std::fclose(lines);
  if (!started) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return started;
}

void stopAll(std::vector<Process>& processes) {
  for (auto& p : processes) ::kill(p.pid, SIGTERM);
  for (auto& p : processes) ::waitpid(p.pid, nullptr, 0);
  processes.clear();
}

struct Outcome {
  double seconds = 0;
  std::vector<double> uploadMs;  // each batch upload's latency, tries that failed included
  int resent = 0;                // requests sent again after a failure
  int repeats = 0;               // batches the service answered as already stored
  int unregistered = 0;          // phones whose start-up never got through
  int kept = 0;                  // batches never delivered, still in their phone's cache
  std::size_t stored = 0;
  std::size_t distinct = 0;
};

// One signed request, waited for on the calling thread; nullopt when it got no answer.
std::optional<bindings::HttpResponse> call(bindings::HttpClient& client, bindings::HttpMethod verb,
                                           const std::string& base, const std::string& path,
                                           const std::string& body) {
  bindings::HttpRequest request;
  request.method = verb;
  request.url = base + path;
  request.body = body;
  const std::string verbName(bindings::httpMethodName(verb));
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  request.headers = {{"Content-Type", "application/json; charset=UTF-8"},
                     {"Authorization",
                      service_test::signedHeader(service_test::kClientId, service_test::kSecret,
                                                 verbName, path, "", body, now)}};
  auto transfer = client.send(request);
  while (!transfer->isDone()) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!transfer->response()) return std::nullopt;
  return *transfer->response();
}

const char* kDevice =
    R"({"device":{"os":{"name":"android"},"app":{"id":"com.zarvex.vr","name":"Zarvex"}}})";

std::string batchBody(const std::string& installation, int phone, int batch) {
  std::string body = "[";
  for (int e = 0; e < kEventsPerBatch; ++e) {
    body += (e ? "," : "");
    body += R"({"eventType":23,"installationGuid":")" + installation + R"(","param1":"p)" +
            std::to_string(phone) + "-b" + std::to_string(batch) + "-e" + std::to_string(e) +
            R"(","createdAt":"2027-01-03T07:00:00.000Z"})";
  }
  return body + "]";
}

constexpr int kTries = 300;
constexpr auto kPauseAfterFailure = std::chrono::milliseconds(10);

// Sends until a process answers `wanted`, moving to the next process after each failure, as a
// client keeping its batch would; the answer, or nullopt when every try failed. Each try's
// latency goes to `latencies` when given.
std::optional<bindings::HttpResponse> deliver(bindings::HttpClient& client,
                                              const std::vector<std::string>& urls, int phone,
                                              bindings::HttpMethod verb, const std::string& path,
                                              const std::string& body, long wanted,
                                              std::vector<double>* latencies, int& resent,
                                              int& repeats) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const auto start = Clock::now();
    auto answer = call(client, verb, urls[(phone + attempt) % urls.size()], path, body);
    if (latencies) {
      latencies->push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (answer && answer->statusCode == wanted) {
      // The service had stored it already: an earlier try's answer was lost on the way.
      if (answer->body.find(R"("repeat":true)") != std::string::npos) ++repeats;
      return answer;
    }
    ++resent;
    std::this_thread::sleep_for(kPauseAfterFailure);
  }
  return std::nullopt;
}

struct PhoneTally {
  std::vector<double> uploadMs;
  int resent = 0;
  int repeats = 0;
  int unregistered = 0;  // phones whose registration never got through
  int kept = 0;          // batches never delivered: still in the phone's cache
};

// One phone: the start-up, then its batches, each sent until the service says it has it.
void runPhone(bindings::HttpClient& client, const std::vector<std::string>& urls, int phone,
              PhoneTally& tally) {
  using bindings::HttpMethod;
  auto ping = deliver(client, urls, phone, HttpMethod::Get, "/v3/_ping", "", 200, nullptr,
                      tally.resent, tally.repeats);
  auto registered = deliver(client, urls, phone, HttpMethod::Post, "/v3/installations", kDevice,
                            201, nullptr, tally.resent, tally.repeats);
  auto answer = registered ? json::parse(registered->body) : std::nullopt;
  if (!ping || !answer) {
    ++tally.unregistered;
    tally.kept += kBatchesPerPhone;
    return;
  }
  const std::string installation = (*answer)["data"].value("installationGuid", "");
  for (int b = 0; b < kBatchesPerPhone; ++b) {
    if (!deliver(client, urls, phone, HttpMethod::Post, "/v3/events/batch",
                 batchBody(installation, phone, b), 200, &tally.uploadMs, tally.resent,
                 tally.repeats)) {
      ++tally.kept;
    }
  }
}

// What happens to the deployment in the middle of the load: one process killed with SIGKILL
// after a third of the phones, the database server restarted after two thirds.
struct Faults {
  Process* victim = nullptr;
  service_test::PostgresCluster* cluster = nullptr;
};

Outcome load(const std::vector<Process>& processes, const std::string& caFile,
             const std::string& database, const Faults& faults = {}) {
  Outcome outcome;
  std::vector<std::string> urls;
  for (const auto& process : processes) urls.push_back(process.url);
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::vector<PhoneTally> tallies(kClientThreads);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kClientThreads; ++t) {
    threads.emplace_back([&, t] {
      bindings::HttpSettings settings;
      settings.caFile = caFile;
      settings.timeout = std::chrono::seconds(5);
      bindings::HttpClient client(settings);
      for (int phone = next++; phone < kPhones; phone = next++) {
        runPhone(client, urls, phone, tallies[t]);
        ++done;
      }
    });
  }
  if (faults.victim || faults.cluster) {
    auto waitFor = [&](int phones) {
      while (done < phones) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    waitFor(kPhones / 3);
    if (faults.victim) ::kill(faults.victim->pid, SIGKILL);
    waitFor(2 * kPhones / 3);
    if (faults.cluster && !(faults.cluster->stop() && faults.cluster->start())) {
      std::printf("service_load_bench: the database did not restart\n");
    }
  }
  for (auto& thread : threads) thread.join();
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& tally : tallies) {
    outcome.uploadMs.insert(outcome.uploadMs.end(), tally.uploadMs.begin(), tally.uploadMs.end());
    outcome.resent += tally.resent;
    outcome.repeats += tally.repeats;
    outcome.unregistered += tally.unregistered;
    outcome.kept += tally.kept;
  }
  // Read back through the store itself: every event once, none twice.
  if (auto store = service::Store::open(database)) {
    std::set<std::string> names;
    for (const auto& text : store->eventTexts()) {
      ++outcome.stored;
      if (auto record = json::parse(text)) names.insert((*record).value("param1", ""));
    }
    outcome.distinct = names.size();
  }
  return outcome;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct Measured {
  std::string name;
  Outcome outcome;
};
std::vector<Measured> measured;

void BM_ServiceLoad(benchmark::State& state) {
  engine::log::setMinimumLevel(engine::LogLevel::Warning);
  const testing_support::TempFolder temp("zarvex-load-bench");
  const std::filesystem::path& folder = temp.path();
  auto tls = service::makeLoopbackCertificate(folder / "tls");
  if (!tls) {
    state.SkipWithError("no certificate");
    return;
  }
  std::string why;
  service_test::PostgresCluster* cluster = service_test::PostgresCluster::shared(why);
  for (auto _ : state) {
    measured.clear();
    std::vector<std::pair<std::string, std::vector<std::string>>> setups;
    setups.push_back({"sqlite_1", {"sqlite:" + (folder / "load.db").string()}});
    for (int n : {1, 2, 4}) {
      if (!cluster) break;
      std::string database = cluster->newDatabase();
      setups.push_back({"postgresql_" + std::to_string(n), std::vector<std::string>(n, database)});
    }
    if (cluster) {
      std::string database = cluster->newDatabase();
      setups.push_back({"faults_postgresql_4", std::vector<std::string>(4, database)});
    }
    for (auto& [name, databases] : setups) {
      std::vector<Process> processes;
      for (const auto& database : databases) {
        if (auto process = spawn(database, *tls)) processes.push_back(*process);
      }
      if (processes.size() != databases.size()) {
        stopAll(processes);
        state.SkipWithError(("a service process did not start for " + name).c_str());
        return;
      }
      Faults faults;
      if (name.starts_with("faults_")) faults = {&processes.front(), cluster};
      measured.push_back({name, load(processes, tls->caFile, databases.front(), faults)});
      stopAll(processes);
    }
  }
  if (!cluster) std::printf("service_load_bench: %s\n", why.c_str());
}
BENCHMARK(BM_ServiceLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (measured.empty()) return 1;
  const Outcome& base = measured.front().outcome;
  const double baseRate = static_cast<double>(base.stored) / base.seconds;
  const double baseP50 = percentile(base.uploadMs, 0.50);
  const double baseP99 = percentile(base.uploadMs, 0.99);
  bool exact = true;
  bool faultsHeld = false;
  for (const auto& [name, o] : measured) {
    const double rate = static_cast<double>(o.stored) / o.seconds;
    const double p50 = percentile(o.uploadMs, 0.50);
    const double p99 = percentile(o.uploadMs, 0.99);
    // None twice, and each event either stored or still in its phone's cache.
    const bool once = o.distinct == o.stored &&
                      o.stored + static_cast<std::size_t>(o.kept) * kEventsPerBatch ==
                          static_cast<std::size_t>(kExpectedEvents);
    std::printf("%s: %.0f events/s (%.2f s), upload p50 %.2f ms, p99 %.2f ms, %zu events stored "
                "(%zu distinct) of %d, %d batches kept by phones, %d phones unregistered, "
                "%d requests sent again, %d answered as repeats\n",
                name.c_str(), rate, o.seconds, p50, p99, o.stored, o.distinct, kExpectedEvents,
                o.kept, o.unregistered, o.resent, o.repeats);
    if (name.starts_with("faults_")) {
      faultsHeld = once;
      continue;
    }
    exact = exact && once && o.kept == 0;
    if (name == "sqlite_1") continue;
    bench::printFigure(9, (name + "_events_per_s_ratio").c_str(), rate / baseRate, "ratio",
                       "record", "-", "events stored per second, to one SQLite process");
    bench::printFigure(9, (name + "_upload_p50_ratio").c_str(), p50 / baseP50, "ratio", "record",
                       "-", "batch upload p50 latency, to one SQLite process");
    bench::printFigure(9, (name + "_upload_p99_ratio").c_str(), p99 / baseP99, "ratio", "record",
                       "-", "batch upload p99 latency, to one SQLite process");
  }
  bench::printFigure(9, "service_load_events_stored_once", exact ? 1 : 0, "ratio", "record", "-",
                     "1 when every configuration stored each event exactly once");
  bench::printFigure(9, "service_faults_events_stored_once", faultsHeld ? 1 : 0, "ratio",
                     "record", "-",
                     "1 when, with a process killed and the database restarted mid-load, each "
                     "event is stored once or still cached, none twice");
  exact = exact && faultsHeld;
  return exact ? 0 : 1;
}
