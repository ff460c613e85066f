#pragma once
// Reading what a finished request came to, the same way in every request routine of the
// client: a transport failure, an answer, or nothing usable. The answer envelope is the JSON
// object every service answer carries: "status" ("success" or anything else), "data" (read on
// success) and "message" (the error code of a failure).
//
// What cannot be used (a body over the size cap, a body that is not a JSON object, "status"
// missing or not a text, "message" missing or not a text on a failure) is reported with one
// error line "ZarvexAPI:{path}: ..." here, and the routine then ends without a callback.

#include <cstdint>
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

// The same two readings without the error line, for a thread that leaves logging to the main
// thread: what made the answer unusable goes to `why` instead.
ServiceReply readReplyQuietly(const std::shared_ptr<const bindings::HttpTransfer>& transfer,
                              std::string* why);
ServiceEnvelope readEnvelopeQuietly(const bindings::HttpResponse& response, std::string* why);

// The one error line of a routine that stops on an answer it cannot use.
void logUnusableAnswer(std::string_view path, std::string_view reason);

// What each request kind reads from a successful answer. Each reader checks everything it reads
// before giving anything back, and gives none (after the one error line above) when a member it
// needs is missing or of another type, so a routine that gets none changes nothing.

// "data"."ping": a JSON integer; the network is available when it is not 0.
std::optional<std::int64_t> readPingData(const ServiceEnvelope& envelope, std::string_view path);

// The installation's identity from the device-token answer: four texts of "data".
struct DeviceTokenData {
  std::string userGuid;
  std::string deviceToken;
  std::string installationGuid;
  std::string applicationGuid;
};
std::optional<DeviceTokenData> readDeviceTokenData(const ServiceEnvelope& envelope,
                                                   std::string_view path);

// The account's profile from the user-information answer: "percentFillProfile" (a whole number
// as a JSON number or a text of decimal digits; null or "" leave it unreported) and the
// "profile" object's "firstname" and "lastname" (absent or null: empty).
struct UserInfoData {
  std::optional<int> percentFillProfile;
  std::string firstname;
  std::string lastname;
};
std::optional<UserInfoData> readUserInfoData(const ServiceEnvelope& envelope,
                                             std::string_view path);

// The "location" header of a registration answered 201: the absolute address (`url`) and its
// part from the first "/v3" on (`signedPath`). None, with the error line, when the header is
// missing or has no "/v3".
struct RegistrationLocation {
  std::string url;
  std::string signedPath;
};
std::optional<RegistrationLocation> readRegistrationLocation(
    const bindings::HttpResponse& response, std::string_view path);
