/*
 * Serves HTTP requests over TLS connections that it sets up, waits on and closes itself. create()
 * builds the OpenSSL context; process_and_close_socket() then takes one socket through tracking,
 * handshake, a keep-alive loop of process_request() calls and the close. TlsStream lets httplib
 * read and write through the SSL object, polling before a transfer. Workers and closeConnections()
 * share the tracked descriptors and closing_ under one mutex, while a reset request travels
 * through a thread-local pointer to a flag on the worker's stack.
 */
#include "service/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "engine/log.h"

namespace service {

namespace {

// Also bounds the wait for the handshake and, cut to whole seconds, both socket timeouts: 5'500
// would still give 5 s there.
constexpr int kReadTimeoutMs = 5'000;
constexpr int kWriteTimeoutMs = 5'000;

// Points at the `reset` local of the connection this thread is serving, null at other times.
thread_local bool* currentReset = nullptr;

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

// Borrows the descriptor and the SSL object and frees neither, so it must not outlive the
// connection that made it.
class TlsStream final : public httplib::Stream {
 public:
  TlsStream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}

  bool is_readable() const override {
    // Bytes already decrypted no longer show on the socket: after reading 40 bytes of a 100-byte
    // record, 60 wait in the SSL object and poll alone could time out.
    return SSL_pending(ssl_) > 0 || waitFor(fd_, POLLIN, kReadTimeoutMs);
  }
  bool is_writable() const override { return waitFor(fd_, POLLOUT, kWriteTimeoutMs); }

  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    int n = SSL_read(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
    if (n > 0) return n;
    // Only the peer's orderly TLS close is end of stream (0); a time-out, a reset or a protocol
    // error is -1.
    return SSL_get_error(ssl_, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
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
  int fd_;
  SSL* ssl_;
};

}  // namespace

std::unique_ptr<TlsServer> TlsServer::create(const std::string& certFile,
                                             const std::string& keyFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context) != 1) {
    char detail[256] = "no OpenSSL detail";
    if (unsigned long code = ERR_get_error(); code != 0) {
      ERR_error_string_n(code, detail, sizeof detail);
    }
    // SSL_get_error looks at this thread's error queue, so leftovers would distort later results.
    ERR_clear_error();
    engine::log::error("service: cannot use the certificate " + certFile + " with its key: " +
                       detail);
    SSL_CTX_free(context);
    return nullptr;
  }
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
  return std::unique_ptr<TlsServer>(new TlsServer(context));
}

TlsServer::~TlsServer() { SSL_CTX_free(context_); }

bool TlsServer::track(int fd) {
  std::lock_guard lock(connectionsMutex_);
  // Tested under the same lock that closeConnections() holds, so a connection is either in the set
  // when it is shut down or refused here.
  if (closing_) return false;
  connections_.insert(fd);
  return true;
}

void TlsServer::untrack(int fd) {
  std::lock_guard lock(connectionsMutex_);
  connections_.erase(fd);
}

void TlsServer::closeConnections() {
  std::lock_guard lock(connectionsMutex_);
  closing_ = true;
  // Under the lock, so no worker closes (and the system reuses) a descriptor in between.
  for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
}

void TlsServer::resetCurrentConnection() {
  if (currentReset) *currentReset = true;
}

// httplib's Server constructor already ignores SIGPIPE, which SSL_write on a socket the peer
// closed would otherwise raise.
bool TlsServer::process_and_close_socket(socket_t sock) {
  if (!track(sock)) {
    ::close(sock);
    return false;
  }
  int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // poll reports a partly received TLS record as readable, and SSL_accept or SSL_read would then
  // block for the rest; these time-outs bound that wait.
  timeval timeout{kReadTimeoutMs / 1000, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  bool reset = false;
  bool served = false;
  SSL* ssl = SSL_new(context_);
  if (ssl && SSL_set_fd(ssl, sock) == 1 && waitFor(sock, POLLIN, kReadTimeoutMs) &&
      SSL_accept(ssl) == 1) {
    TlsStream stream(sock, ssl);
    currentReset = &reset;
    int idleMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    // With a maximum of 3, `left` runs 3, 2, 1, and the last value tells process_request to end
    // the connection after that answer.
    for (std::size_t left = keep_alive_max_count_; left > 0 && !reset; --left) {
      // Between requests the connection idles here; closeConnections() wakes it.
      if (SSL_pending(ssl) == 0 && !waitFor(sock, POLLIN, idleMs)) break;
      bool closed = false;
      served = process_request(stream, left == 1, closed,
                               [ssl](httplib::Request& req) { req.ssl = ssl; });
      if (!served || closed) break;
    }
    // Must be cleared before `reset` goes out of scope, or a later call on this thread would write
    // to a dead stack slot.
    currentReset = nullptr;
    if (!reset) SSL_shutdown(ssl);
  }
  ERR_clear_error();
  SSL_free(ssl);
  // Untracked before the close: once closed, the number may belong to a new connection, which
  // closeConnections() would then shut down by mistake.
  untrack(sock);
  if (reset) {
    // Lingering switched on with zero seconds makes close() drop unsent data and send RST.
    linger abort{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(sock);
  return served;
}

}  // namespace service
