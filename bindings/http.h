#pragma once
// HTTPS requests for the service client. The app makes one HttpClient for the process and the
// frame loop calls poll() once per frame; a request routine sends, keeps the returned transfer
// and waits (one look per frame) until isDone(). Everything runs on the thread that owns the
// client; nothing here blocks that thread but wait(), which a worker thread with a client of its
// own calls between polls.
//
// An answer of the server, whatever its status (a 500 included), is a response; a request that
// got no answer (refused, reset, timed out, TLS refused, body over the cap, cancelled) is a
// failure. TLS peers are always verified and redirects are never followed (a "Location" is
// handed to the caller like any other header). Request headers and bodies are never logged,
// since they carry signatures and passwords.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bindings {

enum class HttpMethod { Get, Post, Put, Delete };

std::string_view httpMethodName(HttpMethod method);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;                  // absolute "https://" address, query already in it
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;  // bytes sent as they are; GET and DELETE send it only when not empty
};

struct HttpResponse {
  long statusCode = 0;
  std::string statusText;           // the reason phrase of the status line, e.g. "Not Found"
  std::vector<HttpHeader> headers;  // in the order received
  std::string body;
  // libcurl's own timings of this transfer, microseconds from its start: TCP connected, TLS
  // handshake done (both 0 when a kept-alive connection was reused), whole transfer done.
  std::int64_t connectMicroseconds = 0;
  std::int64_t tlsDoneMicroseconds = 0;
  std::int64_t totalMicroseconds = 0;

  // The first value of header `name`, names compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

enum class HttpFailureKind {
  Connect,         // refused, unreachable or name not resolved
  Timeout,         // the request time limit ran out
  Tls,             // handshake failed or the peer's certificate was not trusted
  BodyTooLarge,    // the response body exceeded the cap; nothing of it is kept
  Cancelled,       // cancelled by the caller, or the client was destroyed
  InvalidRequest,  // the request could not be sent as given (bad URL, scheme, header)
  Other,           // reset, protocol error and the like
};

struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Other;
  std::string message;  // libcurl's description, or ours for the cap and cancelling
};

// The shared state of one request. Once done it holds exactly one of a response or a failure,
// and never changes again. It stays valid after the client is gone.
class HttpTransfer {
 public:
  bool isDone() const { return done_; }
  // Null until done, and null when the request failed.
  const HttpResponse* response() const { return response_ ? &*response_ : nullptr; }
  // Null until done, and null when the server answered.
  const HttpFailure* failure() const { return failure_ ? &*failure_ : nullptr; }

 private:
  friend class HttpClient;
  bool done_ = false;
  std::optional<HttpResponse> response_;
  std::optional<HttpFailure> failure_;
};

struct HttpSettings {
  // PEM file of the certificate authorities to trust, read as the only trust store. Empty: the
  // system's store, whose CA folder costs each new connection ~50 ms inside one poll().
  std::string caFile;
  // Whole-request limit from the first poll after send to the last byte.
  std::chrono::milliseconds timeout{30'000};
  // Largest response body accepted, in bytes.
  std::size_t maxBodyBytes = 8 * 1024 * 1024;
};

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});
  // Requests still in flight end as Cancelled failures.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpSettings& settings() const { return settings_; }

  // Queues the request; it starts moving at the next poll(). A request that cannot be sent as
  // given (a header name or value that would break the header block, a malformed URL, a scheme
  // other than https) comes back already done with an InvalidRequest failure and one error line
  // in the log.
  std::shared_ptr<const HttpTransfer> send(const HttpRequest& request);

  // Moves every request in flight as far as it can go without waiting and completes the ones
  // that ended. Call once per frame.
  void poll();

  // Ends `transfer` at once as a Cancelled failure if it is still in flight; otherwise does
  // nothing.
  void cancel(const std::shared_ptr<const HttpTransfer>& transfer);

  std::size_t inFlight() const;

  // For a thread that owns its client and has nothing else to do between polls: waits without
  // using the CPU until a request in flight can move on, `limit` has passed, or wake() is called.
  void wait(std::chrono::milliseconds limit);
  // Ends a wait() at once, or the next one if none is under way. The one member that may be
  // called from another thread than the client's own.
  void wake();

 private:
  struct Impl;
  static void complete(HttpTransfer& transfer, std::optional<HttpResponse> response,
                       std::optional<HttpFailure> failure);
  HttpSettings settings_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bindings
