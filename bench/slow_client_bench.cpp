// The service under a slow-client attack on loopback: 200 connections that dribble one byte a
// second (half stuck in the TLS handshake with a ClientHello that never ends, half with a
// request head that never ends), reopened as soon as the service cuts them, while 20 normal
// clients send signed pings one after another. The same 20 clients first run without the attack
// in the same process; the figures are the normal requests that went unanswered under attack and
// the ratio of the two p99 latencies. The attackers connect from 127.0.0.2 to 127.0.0.5 (50
// each, within the service's share per peer), so it is the workers, not the per-peer count,
// that must hold.
//
// Usage: slow_client_bench [--seconds N] (the attack's length, default 30; the quiet run is a
// third of it). Google Benchmark's own options are accepted and ignored.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.h"
#include "bindings/digest.h"
#include "bindings/http.h"
#include "engine/log.h"
#include "service/service.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kClientId = "slow-client-bench";
constexpr const char* kSecret = "bench-secret-not-for-use";
constexpr int kNormalClients = 20;
constexpr int kSlowConnections = 200;
constexpr auto kClientTimeLimit = 20s;
constexpr const char* kSources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};

class Silence final : public engine::LogSink {
 public:
  void write(engine::LogLevel, std::string_view) override {}
};

// The "Authorization" header the client would send for a GET of `path`.
std::string signedPing(const std::string& path) {
  const std::string t = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch()).count());
  const std::string verb = "GET";
  const std::string toSign = std::string("clientId=") + kClientId + ";HTTPVerb=" + verb +
                             ";path=" + path + ";query=" + bindings::md5Hex("") +
                             ";body=" + bindings::md5Hex("") + ";timestamp=" + t + ";";
  const std::string key = bindings::base64Encode(bindings::hmacSha256(t, verb + kSecret));
  const std::string signature = bindings::base64Encode(bindings::hmacSha256(key, toSign));
  return std::string("Signature clientId=\"") + kClientId +
         "\",algorithm=\"hmac-sha256\",timestamp=\"" + t + "\",signature=\"" + signature + "\"";
}

struct Latencies {
  std::vector<double> ms;
  std::size_t unanswered = 0;
};

// One normal client: a ping after another until `end`, each timed from send to answer.
void normalClient(const service::ServiceAddress& address, Clock::time_point end, Latencies& out,
                  std::mutex& outMutex) {
  bindings::HttpSettings settings;
  settings.caFile = address.caFile;
  settings.timeout = kClientTimeLimit;
  bindings::HttpClient client(settings);
  std::vector<double> mine;
  std::size_t unanswered = 0;
  while (Clock::now() < end) {
    bindings::HttpRequest ping;
    ping.url = address.url + "/v3/_ping";
    ping.headers.push_back({"Authorization", signedPing("/v3/_ping")});
    const auto start = Clock::now();
    auto transfer = client.send(ping);
    while (!transfer->isDone()) {
      client.poll();
      std::this_thread::sleep_for(200us);
    }
    const auto* response = transfer->response();
    // An unanswered request counts with the time it waited, so it weighs in the percentiles.
    unanswered += !response || response->statusCode != 200;
    mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::lock_guard lock(outMutex);
  out.ms.insert(out.ms.end(), mine.begin(), mine.end());
  out.unanswered += unanswered;
}

Latencies runNormalClients(const service::ServiceAddress& address, std::chrono::seconds length) {
  Latencies latencies;
  std::mutex latenciesMutex;
  const auto end = Clock::now() + length;
  std::vector<std::thread> clients;
  for (int i = 0; i < kNormalClients; ++i) {
    clients.emplace_back([&] { normalClient(address, end, latencies, latenciesMutex); });
  }
  for (auto& client : clients) client.join();
  std::sort(latencies.ms.begin(), latencies.ms.end());
  return latencies;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
}

// The attackers, all on one thread: every second each connection gets one byte, and each one
// the service has cut is opened again.
class Slowloris {
 public:
  Slowloris(int port) : port_(port), context_(SSL_CTX_new(TLS_client_method())) {}
  ~Slowloris() {
    stop();
    for (auto& slot : slots_) close(slot);
    SSL_CTX_free(context_);
  }

  // A service that cannot take them all leaves the rest to be opened by the dribbling loop.
  void start() {
    slots_.resize(kSlowConnections);
    const auto budget = Clock::now() + 5s;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].tls = i % 2 == 1;
      slots_[i].source = kSources[i % std::size(kSources)];
      if (Clock::now() < budget) open(slots_[i]);
    }
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  std::size_t reopened() const { return reopened_; }
  // Connections open after each second's round, on average over the rounds.
  double meanHeld() const { return rounds_ ? static_cast<double>(heldSum_) / rounds_ : 0; }

 private:
  struct Slot {
    bool tls = false;
    const char* source = "";
    int fd = -1;
    SSL* ssl = nullptr;
    std::size_t sent = 0;
  };

  void open(Slot& slot) {
    slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, slot.source, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    slot.sent = 0;
    // So that a service that never gets to the handshake cannot hold the attacker either.
    timeval timeout{1, 0};
    ::setsockopt(slot.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(slot.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::bind(slot.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(slot.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      close(slot);
      return;
    }
    if (!slot.tls) return;
    slot.ssl = SSL_new(context_);
    SSL_set_fd(slot.ssl, slot.fd);
    const std::string head = "GET /v3/_ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    if (SSL_connect(slot.ssl) != 1 ||
        SSL_write(slot.ssl, head.data(), static_cast<int>(head.size())) <= 0) {
      close(slot);
    }
  }
  void close(Slot& slot) {
    if (slot.ssl) SSL_free(slot.ssl);
    if (slot.fd >= 0) ::close(slot.fd);
    slot.ssl = nullptr;
    slot.fd = -1;
  }
  // One more byte; false when the connection is gone.
  bool dribble(Slot& slot) {
    if (slot.fd < 0) return false;
    pollfd entry{slot.fd, POLLIN, 0};
    char buffer[256];
    if (::poll(&entry, 1, 0) > 0 && ::recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
      return false;  // cut by the service
    }
    if (slot.tls) return SSL_write(slot.ssl, "x", 1) == 1;
    // A ClientHello record of 512 bytes announced, its bytes sent one at a time.
    static const char kHello[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01};
    const char byte = slot.sent < sizeof kHello ? kHello[slot.sent] : 0;
    ++slot.sent;
    return ::send(slot.fd, &byte, 1, MSG_NOSIGNAL) == 1;
  }
  void run() {
    while (running_) {
      const auto tick = Clock::now() + 1s;
      std::size_t held = 0;
      for (auto& slot : slots_) {
        if (dribble(slot)) continue;
        close(slot);
        // A slow service may make each open take its time-out; past a second more, the rest
        // wait for the next round.
        if (Clock::now() < tick + 1s) {
          open(slot);
          ++reopened_;
        }
      }
      for (const auto& slot : slots_) held += slot.fd >= 0;
      heldSum_ += held;
      ++rounds_;
      while (running_ && Clock::now() < tick) std::this_thread::sleep_for(10ms);
    }
  }

  int port_;
  SSL_CTX* context_;
  std::vector<Slot> slots_;
  std::thread thread_;
  std::atomic<bool> running_{true};
  std::atomic<std::size_t> reopened_{0};
  std::atomic<std::size_t> heldSum_{0};
  std::atomic<std::size_t> rounds_{0};
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::atoi(argv[++i]);
  }
  seconds = std::max(seconds, 3);
  engine::log::addSink(std::make_shared<Silence>());

  service::ServiceOptions options;
  options.clients = {{kClientId, kSecret}};
  service::Service service(std::move(options));
  auto address = service.start();
  if (!address) {
    std::fprintf(stderr, "slow_client_bench: the reference service did not start\n");
    return 1;
  }

  const Latencies quiet = runNormalClients(*address, std::chrono::seconds(seconds / 3));
  Slowloris attack(address->port);
  attack.start();
  const Latencies attacked = runNormalClients(*address, std::chrono::seconds(seconds));
  attack.stop();

  const double quietP99 = percentile(quiet.ms, 0.99);
  const double attackedP99 = percentile(attacked.ms, 0.99);
  std::printf("quiet: %zu pings by %d clients in %d s, p50 %.2f ms, p99 %.2f ms, %zu unanswered\n",
              quiet.ms.size(), kNormalClients, seconds / 3, percentile(quiet.ms, 0.5), quietP99,
              quiet.unanswered);
  std::printf("under attack (%d slow connections, %.0f open on average, %zu reopened after the "
              "service cut them): %zu pings in %d s, p50 %.2f ms, p99 %.2f ms, %zu unanswered\n",
              kSlowConnections, attack.meanHeld(), attack.reopened(), attacked.ms.size(), seconds,
              percentile(attacked.ms, 0.5), attackedP99, attacked.unanswered);
  bench::printFigure(9, "slowloris_unanswered", static_cast<double>(attacked.unanswered),
                     "requests", "<=", "0",
                     "normal requests unanswered under 200 slow connections");
  bench::printFigure(9, "slowloris_p99_ratio", quietP99 > 0 ? attackedP99 / quietP99 : 0,
                     "ratio", "<=", "3",
                     "p99 of a normal ping under 200 slow connections / without them");
  bench::printFigure(9, "slowloris_p99_ms", attackedP99, "ms", "record", "-",
                     "p99 of a normal ping under 200 slow connections");
  return 0;
}
