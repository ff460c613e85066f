#pragma once
// Reading what a finished request came to, the same way in every request routine of the
// client: a transport failure, an answer, or nothing usable. The answer envelope is the JSON
// object every service answer carries: "status" ("success" or anything else), "data" (read on
// success) and "message" (the error code of a failure).
//
// What cannot be used (a body over the size cap, a body that is not a JSON object, "status"
// missing or not a text, "message" missing or not a text on a failure) is reported with one
// error line "ZarvexAPI:{path}: ..." here, and the routine then ends without a callback.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bindings/http.h"
#include "bindings/json.h"

struct ServiceReply {
  enum class Kind { Answer, TransportFailure, Unusable };
  Kind kind = Kind::Unusable;
  // Set for an Answer; it lives as long as the transfer it came from.
  const bindings::HttpResponse* response = nullptr;
  // Set for a TransportFailure.
  bindings::HttpFailure failure;
};

// `transfer` must be done, or null (nothing could be sent: no service connection is open).
// Writes no debug line; the caller writes the ones its request shows.
ServiceReply readReply(const std::shared_ptr<const bindings::HttpTransfer>& transfer,
                       std::string_view path);

struct ServiceEnvelope {
  enum class Kind {
    Success,             // "status" is "success"
    Failure,             // another status with a "message" text
    FailureNullMessage,  // another status whose "message" is null
    Unusable,            // already reported with an error line
  };
  Kind kind = Kind::Unusable;
  bindings::json::Json root;
  // The failure's "message" (Failure only).
  std::string message;

  // "data" of a successful answer, or none when it is missing.
  const bindings::json::Json* data() const { return bindings::json::member(root, "data"); }
};

ServiceEnvelope readEnvelope(const bindings::HttpResponse& response, std::string_view path);

// The one error line of a routine that stops on an answer it cannot use.
void logUnusableAnswer(std::string_view path, std::string_view reason);
