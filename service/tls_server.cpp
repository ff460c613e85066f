#include "service/tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "engine/log.h"

namespace service {

namespace {

using Clock = std::chrono::steady_clock;

struct ConnectionFlags {
  bool reset = false;
  bool close = false;
};
thread_local ConnectionFlags* currentFlags = nullptr;

int msUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

// Waits for `events` on `fd`; false on time-out or error. A shut-down socket reports readable.
bool waitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  // A signal can interrupt poll; the wait then starts again with the full time-out, so it can last
  // longer than `timeoutMs`.
  do {
    ready = ::poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // Error and hang-up conditions count as ready too; the read or write that follows reports them.
  return ready > 0;
}

// One OpenSSL call on the non-blocking socket, retried as it asks until `deadline`: > 0 done,
// 0 the peer closed in order, < 0 failure or time-out. A blocking socket would let a peer that
// sends a byte now and then keep one call (and its worker) busy for ever.
template <class Call>
int sslCall(SSL* ssl, int fd, Clock::time_point deadline, Call call) {
  for (;;) {
    ERR_clear_error();
    int n = call();
    if (n > 0) return n;
    int error = SSL_get_error(ssl, n);
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    short events = error == SSL_ERROR_WANT_READ ? POLLIN
                   : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                   : 0;
    if (events == 0) return -1;
    int wait = msUntil(deadline);
    if (wait == 0 || !waitFor(fd, events, wait)) return -1;
  }
}

// After an answer to a request whose body was left unread: closing at once, with the rest of the
// body still arriving, would have the system reset the connection, and the peer's system would
// drop the answer unread. So the writing half is closed and what still comes is read and thrown
// away, for a bounded time and amount, before the close.
void drainBeforeClose(int fd) {
  constexpr auto kLinger = std::chrono::seconds(2);
  constexpr std::size_t kMaxDrained = 8 * 1024 * 1024;
  ::shutdown(fd, SHUT_WR);
  const auto end = Clock::now() + kLinger;
  char buffer[16 * 1024];
  for (std::size_t drained = 0; drained < kMaxDrained;) {
    int wait = msUntil(end);
    if (wait == 0 || !waitFor(fd, POLLIN, wait)) return;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return;
    if (n > 0) drained += static_cast<std::size_t>(n);
  }
}

void describe(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // On failure `ip` and `port` keep the caller's values.
  if (rc != 0) return;
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Reads of one request share its deadline; the head (request line and headers, up to the empty
// line) is counted byte by byte, as httplib reads it.
class TlsStream final : public httplib::Stream {
 public:
  TlsStream(int fd, SSL* ssl, const ConnectionLimits& limits)
      : fd_(fd), ssl_(ssl), limits_(limits) {}

  void beginRequest() {
    deadline_ = Clock::now() + limits_.request;
    inHead_ = true;
    headBytes_ = headLines_ = lineBytes_ = 0;
  }
  // A read failed (time-out, bound, error): what follows on the connection is not a request.
  bool broken() const { return broken_; }

  bool is_readable() const override {
    return SSL_pending(ssl_) > 0 || waitFor(fd_, POLLIN, msUntil(deadline_));
  }
  bool is_writable() const override {
    return waitFor(fd_, POLLOUT, static_cast<int>(limits_.write.count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    int n = sslCall(ssl_, fd_, deadline_, [&] {
      return SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    });
    if (n > 0 && inHead_ && !countHead(ptr, static_cast<std::size_t>(n))) n = -1;
    broken_ = broken_ || n <= 0;
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    int n = sslCall(ssl_, fd_, Clock::now() + limits_.write, [&] {
      return SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    });
    return n > 0 ? n : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    describe(fd_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    describe(fd_, false, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // False once the head passes a bound.
  bool countHead(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n && inHead_; ++i) {
      if (++headBytes_ > limits_.maxHeadBytes) return false;
      if (data[i] != '\n') {
        ++lineBytes_;
        continue;
      }
      if (++headLines_ > limits_.maxHeadLines) return false;
      // An empty line ("\r\n") after the request line ends the head.
      if (lineBytes_ <= 1 && headLines_ > 1) inHead_ = false;
      lineBytes_ = 0;
    }
    return true;
  }

  int fd_;
  SSL* ssl_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_ = Clock::now();
  bool inHead_ = true;
  bool broken_ = false;
  std::size_t headBytes_ = 0, headLines_ = 0, lineBytes_ = 0;
};

// A worker for every connection: a thread is added whenever the queued connections outnumber
// the idle threads, up to `maxThreads`; a thread idle for `idleLimit` leaves, down to a few.
class GrowingPool final : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t maxThreads, std::chrono::milliseconds idleLimit)
      : maxThreads_(maxThreads), idleLimit_(idleLimit) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    joinLeft();
    jobs_.push_back(std::move(job));
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
      const std::uint64_t id = nextId_++;
      threads_.emplace(id, std::thread([this, id] { work(id); }));
    } else {
      wake_.notify_one();
    }
  }

  void shutdown() override {
    std::map<std::uint64_t, std::thread> all;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      all.swap(threads_);
    }
    wake_.notify_all();
    for (auto& [id, thread] : all) thread.join();
  }

 private:
  static constexpr std::size_t kKeptThreads = 8;

  void work(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woken =
          wake_.wait_for(lock, idleLimit_, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (!woken && threads_.size() - left_.size() > kKeptThreads) {
        left_.push_back(id);  // joined by the next enqueue or the shutdown
        return;
      }
      if (!woken) continue;
      if (jobs_.empty()) return;  // stopping, nothing left
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  // Under the lock: the threads that left have released it and return at once.
  void joinLeft() {
    for (std::uint64_t id : left_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      it->second.join();
      threads_.erase(it);
    }
    left_.clear();
  }

  const std::size_t maxThreads_;
  const std::chrono::milliseconds idleLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::uint64_t, std::thread> threads_;
  std::vector<std::uint64_t> left_;
  std::uint64_t nextId_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<TlsServer> TlsServer::create(const std::string& certFile,
                                             const std::string& keyFile,
                                             ConnectionLimits limits) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    char detail[256] = "no OpenSSL detail";
    if (unsigned long code = ERR_get_error(); code != 0) {
      ERR_error_string_n(code, detail, sizeof detail);
    }
    ERR_clear_error();
    engine::log::error("service: cannot use the certificate " + certFile + " with its key: " +
                       detail);
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
  return std::unique_ptr<TlsServer>(new TlsServer(context, limits));
}

TlsServer::TlsServer(SSL_CTX* context, ConnectionLimits limits)
    : context_(context), limits_(limits) {
  set_socket_options([this](socket_t sock) {
    httplib::default_socket_options(sock);
    listening_ = sock;
  });
  // A few more threads than connections, so refusing one past the limit never waits.
  const std::size_t threads = limits_.maxConnections + 8;
  new_task_queue = [threads, idle = limits_.idleWorker] { return new GrowingPool(threads, idle); };
}

TlsServer::~TlsServer() { SSL_CTX_free(context_); }

int TlsServer::bind(const std::string& host, int port) {
  int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound > 0 && ::listen(listening_, SOMAXCONN) != 0) return -1;
  return bound;
}

bool TlsServer::track(int fd, const std::string& peer) {
  std::lock_guard lock(connectionsMutex_);
  if (closing_) return false;
  std::size_t& fromPeer = perPeer_[peer];
  if (connections_.size() >= limits_.maxConnections ||
      fromPeer >= limits_.maxConnectionsPerPeer) {
    if (fromPeer == 0) perPeer_.erase(peer);
    return false;
  }
  ++fromPeer;
  connections_.insert(fd);
  return true;
}

void TlsServer::untrack(int fd, const std::string& peer) {
  std::lock_guard lock(connectionsMutex_);
  connections_.erase(fd);
  if (auto it = perPeer_.find(peer); it != perPeer_.end() && --it->second == 0) perPeer_.erase(it);
}

void TlsServer::closeConnections() {
  std::lock_guard lock(connectionsMutex_);
  closing_ = true;
  // Under the lock, so no worker closes (and the system reuses) a descriptor in between.
  for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
}

void TlsServer::resetCurrentConnection() {
  if (currentFlags) currentFlags->reset = true;
}

void TlsServer::closeCurrentConnection() {
  if (currentFlags) currentFlags->close = true;
}

// httplib's Server constructor already ignores SIGPIPE, which SSL_write on a socket the peer
// closed would otherwise raise.
bool TlsServer::process_and_close_socket(socket_t sock) {
  std::string peer;
  int peerPort = 0;
  describe(sock, true, peer, peerPort);
  if (!track(sock, peer)) {
    ::close(sock);
    return false;
  }
  int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL, 0) | O_NONBLOCK);

  ConnectionFlags flags;
  bool served = false;
  SSL* ssl = SSL_new(context_);
  const auto handshakeEnd = Clock::now() + limits_.handshake;
  if (ssl && SSL_set_fd(ssl, sock) == 1 &&
      sslCall(ssl, sock, handshakeEnd, [ssl] { return SSL_accept(ssl); }) == 1) {
    TlsStream stream(sock, ssl, limits_);
    currentFlags = &flags;
    int idleMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    for (std::size_t left = keep_alive_max_count_; left > 0 && !flags.reset && !flags.close;
         --left) {
      // Between requests the connection idles here; closeConnections() wakes it.
      if (SSL_pending(ssl) == 0 && !waitFor(sock, POLLIN, idleMs)) break;
      stream.beginRequest();
      bool closed = false;
      served = process_request(stream, left == 1, closed,
                               [ssl](httplib::Request& req) { req.ssl = ssl; });
      if (!served || closed || stream.broken()) break;
    }
    currentFlags = nullptr;
    if (!flags.reset) SSL_shutdown(ssl);
    if (flags.close && !flags.reset) drainBeforeClose(sock);
  }
  ERR_clear_error();
  SSL_free(ssl);
  untrack(sock, peer);
  if (flags.reset) {
    linger abort{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(sock);
  return served;
}

}  // namespace service
