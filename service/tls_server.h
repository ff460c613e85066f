#pragma once
// cpp-httplib's request processing over our own TLS connections. httplib's SSLServer keeps an
// idle keep-alive connection (and its worker) for up to its keep-alive timeout even after
// stop(), so a client that still holds a connection makes every stop wait seconds; here each
// connection is known, closeConnections() ends them all at once, and a handler can ask for
// its connection to be reset (TCP RST) instead of closed.
//
// Include only from service sources: it brings in httplib.h, compiled with the flags of
// `pkg-config cpp-httplib`.

#include <httplib.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace service {

class TlsServer final : public httplib::Server {
 public:
  // A server for the PEM certificate (chain) and private key; nullptr, with one error line,
  // when OpenSSL refuses them. TLS 1.2 at least.
  static std::unique_ptr<TlsServer> create(const std::string& certFile,
                                           const std::string& keyFile);
  ~TlsServer() override;

  // Stops taking requests on open connections and shuts each one down, so workers blocked on
  // them return at once. Call after stop(), before joining the listening thread.
  void closeConnections();

  // From inside a handler: once its answer is written (or abandoned), the connection is reset
  // rather than closed in order. Does nothing outside a handler.
  static void resetCurrentConnection();

 private:
  explicit TlsServer(SSL_CTX* context) : context_(context) {}
  bool process_and_close_socket(socket_t sock) override;
  bool track(int fd);
  void untrack(int fd);

  SSL_CTX* context_;
  std::mutex connectionsMutex_;
  std::set<int> connections_;
  bool closing_ = false;
};

}  // namespace service
