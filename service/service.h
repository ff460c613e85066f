#pragma once
// The reference web service the platform services client talks to: HTTPS (cpp-httplib over
// OpenSSL) on a loopback port, every endpoint of the client in the answer envelope, requests
// verified against the signed "Authorization" header, data in SQLite. Tests start it in-process;
// app/zarvex_service.cpp runs it on its own.
//
// Threads: start() and stop() from one controlling thread; the service answers on its own
// threads (one listening, a worker per connection from a pool that grows). The readers and
// setFault() may be called from any thread, except while start() runs; after stop() the
// readers still answer for the data of the last run.
//
// Every routed request is checked in this order: the fault set for its path (if any), the
// signature (a bad one: 401 "InvalidSign"; a good one outside the window: 401
// "RequestExpired"), then the endpoint. Unknown paths answer 404 "NotFound" and bodies over the
// cap 413 "PayloadTooLarge", both in the envelope; service/endpoints.h lists the other codes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/connection_limits.h"
#include "service/store.h"

namespace service {

struct ServiceOptions {
  // Loopback only; the made certificate names 127.0.0.1, ::1 and localhost.
  std::string host = "127.0.0.1";
  int port = 0;  // 0: a free port the system picks
  // Both set: the service's certificate and key; caFile is then what start() reports (the
  // certificate itself when empty). Both empty: a CA and certificate are made at each start.
  std::string certFile;
  std::string keyFile;
  std::string caFile;
  // Folder for a made certificate ("ca.pem", "server.pem", "server-key.pem"), kept after stop.
  // Empty: a private temporary folder, removed at stop ("zarvex-service-PID-XXXXXX"; start()
  // also removes such folders of this user whose process has gone, left by a crash).
  std::string stateDir;
  // Where the data lives (service/store.h: parseDatabaseLocation): "sqlite:PATH" or a bare
  // PATH, ":memory:" keeping nothing beyond the service's life, or "postgresql://...".
  std::string database = ":memory:";
  // Folder of the menu translation files (see service/translations.h).
  std::string translationsDir;
  // Registered clients, client id -> secret. None built in: a service without clients answers
  // every routed request "InvalidSign".
  std::map<std::string, std::string> clients;
  std::int64_t signatureWindowSeconds = 300;
  // Seconds since 1970 UTC; empty: the system clock. Tests pass a stepped clock.
  std::function<std::int64_t()> clock;
  // The cap of a request's body, as sent and, for a compressed body, as inflated: inflating
  // stops the moment it passes the cap.
  std::size_t maxBodyBytes = 1024 * 1024;
  // Time and size per connection, and how many connections (service/connection_limits.h).
  ConnectionLimits connections;
  // PBKDF2 rounds for new password hashes; tests lower it to stay quick.
  int passwordIterations = 600'000;
  // How long a "never answer" fault holds a request at most, when the service is not stopped.
  std::chrono::milliseconds hangLimit{30'000};
};

// The folder of the translation files in this source tree, for callers without their own.
std::string defaultTranslationsDir();

struct ServiceAddress {
  std::string url;     // "https://127.0.0.1:PORT", no trailing slash
  std::string caFile;  // PEM file a client trusts to reach url
  int port = 0;
};

enum class FaultKind {
  None,
  Refuse,           // stop listening: connections are refused until the fault is cleared
  ResetMidAnswer,   // headers and half the body, then the connection is reset (TCP RST)
  NeverAnswer,      // accept and hold the request until stop, clearing or the hang limit; then 503
  SlowAnswer,       // wait `delay`, then answer normally
  Garbage,          // 200 with a body that is not JSON
  ServerError,      // 500 with a valid envelope {"status":"error","message": message}
  OversizedBody,    // 200 with a valid envelope of exactly `bodyBytes` bytes
  ForeignLocation,  // a registration's "location" starts with `foreignBase`
};

struct Fault {
  FaultKind kind = FaultKind::None;
  // Requests whose path starts with this text; empty: every routed request. Refuse ignores it.
  std::string pathPrefix{};
  std::chrono::milliseconds delay{0};
  std::size_t bodyBytes = 0;
  std::string message = "InternalError";
  std::string foreignBase = "https://foreign.invalid";
};

struct ReceivedRequest {
  std::string method;
  std::string target;  // raw path and query as received
};

class Service {
 public:
  explicit Service(ServiceOptions options);
  // Stops the service if it runs.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Opens the database, loads the translations, makes or loads the certificate and starts
  // listening. nullopt, with one error line saying what failed, when any of that fails or the
  // service already runs.
  std::optional<ServiceAddress> start();
  // Releases held requests, stops listening, waits for the threads. The database file stays.
  void stop();
  bool isRunning() const;

  // Applies to requests that arrive from now on; a new fault replaces the old one and releases
  // requests held by NeverAnswer. Refuse stops listening at once; clearing it listens again on
  // the same port.
  void setFault(Fault fault);
  void clearFault() { setFault(Fault{}); }

  // A banner served for `place`; false (with an error line) when not running or on a database
  // failure.
  bool addBanner(int place, const Banner& banner);

  std::size_t eventsStored() const;
  std::size_t batchesReceived() const;
  std::size_t installations() const;
  // Accounts made by sign-up (each installation's anonymous user is not counted).
  std::size_t users() const;
  std::vector<std::string> storedEvents() const;  // JSON texts, oldest first
  // The last code written to the log by a sign-up, or nullopt.
  std::optional<std::string> lastConfirmationCode() const;
  // The requests that reached the service, routed or not, in arrival order (the newest
  // 10 000; bodies and headers are not kept).
  std::vector<ReceivedRequest> receivedRequests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service
