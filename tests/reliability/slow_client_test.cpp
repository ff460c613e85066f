// Slow and many clients against the service, in brief (bench/slow_client_bench runs the long
// attack and compares latencies): connections that dribble a ClientHello or a request's head
// hold no worker the others need, each is cut at its deadline however steadily it dribbles, a
// head past its bounds is refused, and one peer address holds only so many connections.
// Attackers connect from 127.0.0.2, so the per-peer count keeps them apart from the fixture's
// own client on 127.0.0.1.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "tests/service/service_fixture.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A TCP connection to the service from `source` (a loopback address); -1 when it fails.
int connectFrom(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// True once the service has closed `fd` (or reset it) within `limit`; what it sent is dropped.
bool closedWithin(int fd, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < end) {
    pollfd entry{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - Clock::now()).count());
    if (::poll(&entry, 1, std::max(left, 1)) <= 0) continue;
    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

// A client-side TLS session over a connection from `source`; it checks no certificate, since
// what is tried here is the service's handling of the connection.
class RawTls {
 public:
  RawTls(const char* source, int port) : context_(SSL_CTX_new(TLS_client_method())) {
    fd_ = connectFrom(source, port);
    ssl_ = SSL_new(context_);
    ok_ = fd_ >= 0 && SSL_set_fd(ssl_, fd_) == 1 && SSL_connect(ssl_) == 1;
  }
  ~RawTls() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  bool write(const std::string& text) {
    return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) > 0;
  }
  // Everything until the service closes, within `limit`.
  std::string readToEnd(std::chrono::milliseconds limit) {
    std::string text;
    const auto end = Clock::now() + limit;
    char buffer[4096];
    while (Clock::now() < end) {
      pollfd entry{fd_, POLLIN, 0};
      if (SSL_pending(ssl_) == 0 && ::poll(&entry, 1, 50) <= 0) continue;
      int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int fd() const { return fd_; }

 private:
  SSL_CTX* context_;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool ok_ = false;
};

// The first bytes of a TLS ClientHello record, never completed.
const std::string kHelloStart("\x16\x03\x01\x02\x00\x01", 6);
const std::string kHeadStart = "GET /v3/_ping HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";

class SlowClientTest : public service_test::ServiceFixture {
 protected:
  service::ServiceOptions options() override {
    auto o = ServiceFixture::options();
    o.connections.handshake = handshake_;
    o.connections.request = request_;
    o.connections.maxConnectionsPerPeer = perPeer_;
    o.connections.idleWorker = idleWorker_;
    return o;
  }
  bool pingAnswered() {
    auto answer = envelope({.path = "/v3/_ping"});
    return succeeded(answer);
  }
  std::chrono::milliseconds handshake_{5'000};
  std::chrono::milliseconds request_{10'000};
  std::size_t perPeer_ = 64;
  std::chrono::milliseconds idleWorker_{30'000};
};

std::size_t threadsOfThisProcess() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST_F(SlowClientTest, SlowConnectionsHoldNoWorkerTheOthersNeed) {
  // Far more than a fixed pool of workers would have: half stuck in the handshake, half in a
  // request's head.
  std::vector<int> hellos;
  std::vector<std::unique_ptr<RawTls>> heads;
  for (int i = 0; i < 30; ++i) {
    int fd = connectFrom("127.0.0.2", address_.port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, kHelloStart.data(), kHelloStart.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(kHelloStart.size()));
    hellos.push_back(fd);
    heads.push_back(std::make_unique<RawTls>("127.0.0.2", address_.port));
    ASSERT_TRUE(heads.back()->ok());
    ASSERT_TRUE(heads.back()->write(kHeadStart));
  }
  const auto start = Clock::now();
  EXPECT_TRUE(pingAnswered());
  std::printf("slow clients: with 60 slow connections held, a ping took %.1f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  for (int fd : hellos) ::close(fd);
}

TEST_F(SlowClientTest, ADribblingConnectionIsCutAtItsDeadlineNotAtAReadTimeOut) {
  handshake_ = 400ms;
  request_ = 400ms;
  restart();
  // One byte each 50 ms: a read time-out would never end either of them.
  auto dribble = [](auto sendByte, int fd) {
    const auto start = Clock::now();
    while (Clock::now() - start < 5s) {
      if (!sendByte() || closedWithin(fd, 50ms)) break;
    }
    return Clock::now() - start;
  };
  int hello = connectFrom("127.0.0.2", address_.port);
  ASSERT_GE(hello, 0);
  std::size_t sent = 0;
  const auto handshakeCut = dribble(
      [&] {
        const char byte = sent < kHelloStart.size() ? kHelloStart[sent] : '\0';
        ++sent;
        return ::send(hello, &byte, 1, MSG_NOSIGNAL) == 1;
      },
      hello);
  ::close(hello);

  RawTls head("127.0.0.2", address_.port);
  ASSERT_TRUE(head.ok());
  ASSERT_TRUE(head.write(kHeadStart));
  const auto requestCut = dribble([&] { return head.write("x"); }, head.fd());

  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("slow clients: a dribbled handshake was cut after %.0f ms, a dribbled head after "
              "%.0f ms (deadlines 400 ms)\n",
              ms(handshakeCut), ms(requestCut));
  EXPECT_GE(handshakeCut, 200ms);
  EXPECT_LT(handshakeCut, 3s);
  EXPECT_GE(requestCut, 200ms);
  EXPECT_LT(requestCut, 3s);
  EXPECT_TRUE(pingAnswered());
}

TEST_F(SlowClientTest, AHeadPastItsBoundsIsRefused) {
  const auto headers = [](int count, std::size_t valueBytes) {
    std::string head = "GET /v3/_ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < count; ++i) {
      head += "X-" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
    }
    return head + "Connection: close\r\n\r\n";
  };
  const struct {
    const char* what;
    std::string head;
    bool answered;
  } cases[] = {
      {"20 short headers", headers(20, 10), true},
      {"200,000 header lines", headers(200'000, 10), false},
      {"three headers of 7 KB", headers(3, 7'000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawTls tls("127.0.0.2", address_.port);
    ASSERT_TRUE(tls.ok());
    tls.write(c.head);  // the service may stop reading part way
    const std::string answer = tls.readToEnd(5s);
    // Unsigned, so an answered ping is the envelope's refusal of the signature.
    EXPECT_EQ(answer.find("InvalidSign") != std::string::npos, c.answered) << answer;
  }
  EXPECT_TRUE(pingAnswered());
}

TEST_F(SlowClientTest, TheWorkersABurstOfConnectionsMadeLeaveOnceIdle) {
  idleWorker_ = 200ms;
  restart();
  ASSERT_TRUE(pingAnswered());
  const std::size_t before = threadsOfThisProcess();
  std::vector<int> burst;
  const auto opening = Clock::now();
  for (int i = 0; i < 40; ++i) burst.push_back(connectFrom("127.0.0.2", address_.port));
  // The listening queue takes a burst at once; httplib's own queue of 5 made it take seconds.
  const auto opened = Clock::now() - opening;
  const auto busy = Clock::now() + 5s;
  while (threadsOfThisProcess() < before + 40 && Clock::now() < busy) {
    std::this_thread::sleep_for(10ms);  // a bounded wait for the workers, not a pause
  }
  const std::size_t during = threadsOfThisProcess();
  for (int fd : burst) ::close(fd);
  // Each worker returns as its connection closes, and leaves once idle past the limit.
  const auto calm = Clock::now() + 10s;
  while (threadsOfThisProcess() > before + 8 && Clock::now() < calm) {
    std::this_thread::sleep_for(10ms);  // a bounded wait for the workers, not a pause
  }
  const std::size_t after = threadsOfThisProcess();
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("slow clients: 40 connections opened in %.0f ms; %zu threads before, %zu during, "
              "%zu %.0f ms after they closed\n",
              ms(opened), before, during, after, ms(Clock::now() - (calm - 10s)));
  EXPECT_LT(opened, 900ms) << "no connection waited for TCP's first retry";
  EXPECT_GE(during, before + 40);
  EXPECT_LE(after, before + 8);
  EXPECT_TRUE(pingAnswered());
}

TEST_F(SlowClientTest, OnePeerHoldsAtMostItsShareOfConnections) {
  perPeer_ = 4;
  restart();
  std::vector<int> held;
  for (std::size_t i = 0; i < perPeer_; ++i) {
    held.push_back(connectFrom("127.0.0.2", address_.port));
  }
  for (int fd : held) EXPECT_FALSE(closedWithin(fd, 100ms)) << "within the share";
  int extra = connectFrom("127.0.0.2", address_.port);
  ASSERT_GE(extra, 0);
  EXPECT_TRUE(closedWithin(extra, 2s)) << "past the share";
  ::close(extra);
  EXPECT_TRUE(pingAnswered()) << "another peer is not held back";
  for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace reliability
