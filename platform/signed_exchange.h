#pragma once
// One signed request of the service client and what its answer came to, read the same way by
// every request routine: wait (one look per frame) until the HTTP client is done, write the
// debug lines of the outcome, and read the answer envelope. A routine keeps only what is its
// own: the address, the body and what a success means.
//   SignedExchange exchange = Exchange(verb, path, query, body);
//   const ExchangeOutcome answer = co_await exchange.answer();
// The exchange must outlive the co_await (a named local of the routine).

#include <memory>
#include <string>

#include "bindings/http.h"
#include "engine/routine.h"
#include "platform/service_answer.h"

struct ExchangeReading {
  // Read the answer envelope; otherwise every answer is an Answer.
  bool envelope = true;
  // Log the answer's body after its status; off where the body carries a credential.
  bool logBody = true;
  // Log a failure answer's "message" as the sender's debug line.
  bool logFailureMessage = true;
};

struct ExchangeOutcome {
  enum class Kind {
    Unusable,            // already reported with an error line
    TransportFailure,    // no answer; `failure` says why
    Answer,              // an answer whose envelope was not read
    Success,             // "status" "success"
    Failure,             // another status with a "message" text
    FailureNullMessage,  // another status whose "message" is null
  };
  Kind kind = Kind::Unusable;
  // Set for every kind of answer; it lives as long as the exchange.
  const bindings::HttpResponse* response = nullptr;
  bindings::HttpFailure failure;
  // Read for Success and the failures.
  ServiceEnvelope envelope;
};

class SignedExchange {
 public:
  // `transfer` is null when nothing could be sent (no service connection is open).
  SignedExchange(std::shared_ptr<const bindings::HttpTransfer> transfer, std::string path,
                 std::string sender)
      : transfer_(std::move(transfer)), path_(std::move(path)), sender_(std::move(sender)) {}
  SignedExchange(const SignedExchange&) = delete;
  SignedExchange& operator=(const SignedExchange&) = delete;

  bool done() const { return !transfer_ || transfer_->isDone(); }
  const std::shared_ptr<const bindings::HttpTransfer>& transfer() const { return transfer_; }
  // What the finished exchange came to, with its log lines.
  ExchangeOutcome read(ExchangeReading reading = {}) const;

  // Waits from the next routine phase on until the exchange is done, then reads it.
  struct Awaiter {
    const SignedExchange* exchange;
    ExchangeReading reading;
    bool await_ready() const noexcept { return false; }
    void await_suspend(engine::Routine::Handle h) const noexcept {
      h.promise().wait = {engine::RoutineWait::Kind::Until, 0, 0.0,
                          [](void* p) { return static_cast<const SignedExchange*>(p)->done(); },
                          const_cast<SignedExchange*>(exchange), nullptr};
    }
    ExchangeOutcome await_resume() const { return exchange->read(reading); }
  };
  Awaiter answer(ExchangeReading reading = {}) const { return {this, reading}; }

 private:
  std::shared_ptr<const bindings::HttpTransfer> transfer_;
  std::string path_;
  std::string sender_;
};
