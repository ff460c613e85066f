#pragma once
// cpp-httplib's request processing over our own TLS connections. httplib's SSLServer keeps an
// idle keep-alive connection (and its worker) for up to its keep-alive timeout even after
// stop(), so a client that still holds a connection makes every stop wait seconds; here each
// connection is known, closeConnections() ends them all at once, and a handler can ask for
// its connection to be reset (TCP RST) instead of closed.
//
// Slow and many clients: every connection has a worker of its own from a pool that grows as
// connections arrive (up to maxConnections), so connections that dribble bytes cannot hold the
// workers everyone else needs; the handshake and each request (request line, headers and body)
// must arrive whole within a deadline, not merely a byte per read time-out; the request's head
// is bounded in bytes and lines; and one peer address holds at most maxConnectionsPerPeer.
// Connections past a limit are closed at once, without a word.
//
// Include only from service sources: it brings in httplib.h, compiled with the flags of
// `pkg-config cpp-httplib`.

#include <httplib.h>
#include <openssl/ssl.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "service/connection_limits.h"

namespace service {

class TlsServer final : public httplib::Server {
 public:
  // A server for the PEM certificate (chain) and private key; nullptr, with one error line,
  // when OpenSSL refuses them. TLS 1.2 at least.
  static std::unique_ptr<TlsServer> create(const std::string& certFile,
                                           const std::string& keyFile,
                                           ConnectionLimits limits = {});
  ~TlsServer() override;

  // Binds to `port` (0: one the system picks) and listens with the system's longest queue of
  // connections waiting to be taken: httplib's own is 5, so a burst of connections would have
  // the rest wait out the seconds of TCP's retries. The port, or -1.
  int bind(const std::string& host, int port);

  // Stops taking requests on open connections and shuts each one down, so workers blocked on
  // them return at once. Call after stop(), before joining the listening thread.
  void closeConnections();

  // From inside a handler: once its answer is written (or abandoned), the connection is reset
  // rather than closed in order. Does nothing outside a handler.
  static void resetCurrentConnection();
  // From inside a handler: the connection is closed once its answer is written, for a request
  // whose body was left unread.
  static void closeCurrentConnection();

 private:
  TlsServer(SSL_CTX* context, ConnectionLimits limits);
  bool process_and_close_socket(socket_t sock) override;
  bool track(int fd, const std::string& peer);
  void untrack(int fd, const std::string& peer);

  SSL_CTX* context_;
  ConnectionLimits limits_;
  int listening_ = -1;  // the socket httplib made last
  std::mutex connectionsMutex_;
  std::set<int> connections_;
  std::map<std::string, std::size_t> perPeer_;
  bool closing_ = false;
};

}  // namespace service
