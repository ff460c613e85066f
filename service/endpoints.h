#pragma once
// What the service answers, apart from HTTP: each operation takes the request's parts (already
// signature-checked) and gives the status code, the envelope and any extra headers. Any thread
// may call; state lives in the Store.
//
// Envelope: {"status":"success","data":{...}} or {"status":"error","message":CODE}. Status
// codes (clients read only registration's 201; the rest is for people and tools):
//   200 success, 201 registration
//   400 InvalidJsonData, InvalidFormatEmail, InvalidFormatPassword, InvalidDeviceToken,
//       InvalidConfirmationCode, InvalidLanguage
//   401 InvalidSign, RequestExpired, UserOrPasswordNotFound
//   403 UserNotConfirmed, DeviceTokenMismatch
//   404 NotFound, DeviceNotFound, UserNotFound, LanguageNotSupported
//   409 UserAlreadyExists, UserAlreadyConfirmed, PasswordAlreadySet
//   410 ConfirmationCodeExpired    413 PayloadTooLarge
//   500 DatabaseError, InternalError    503 ServiceUnavailable

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/json.h"
#include "service/sign_in_throttle.h"
#include "service/store.h"
#include "service/translations.h"

namespace service {

struct Answer {
  int status = 200;
  bindings::json::Json body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The HTTP status of an error code (table above); 400 for codes not listed.
int statusForError(std::string_view code);
Answer successAnswer(bindings::json::Json data, int status = 200);
Answer errorAnswer(std::string_view code);

// Decoded query parameters, first value of each name.
using QueryParams = std::map<std::string, std::string, std::less<>>;

struct EndpointSettings {
  int passwordIterations = 600'000;
  std::int64_t codeLifetimeSeconds = 24 * 60 * 60;
  int maxCodeAttempts = 5;
  // How long after a registration its device token may be fetched without proof.
  std::int64_t tokenClaimSeconds = 60;
  ThrottleSettings signInThrottle{};
};

class Endpoints {
 public:
  Endpoints(Store& store, const Translations& translations, EndpointSettings settings)
      : store_(store),
        translations_(translations),
        settings_(settings),
        throttle_(settings.signInThrottle) {}

  Answer ping();
  // `locationBase` is the scheme, host and port the "location" header starts with. A
  // "deviceToken" query naming an installation registers that one anew (same identifiers, new
  // device record); any other token is ignored and a new installation is made.
  Answer registerInstallation(const QueryParams& query, std::string_view body,
                              std::string_view locationBase, std::int64_t now);
  // The token reaches only its owner: the first fetch within tokenClaimSeconds of a
  // registration (the registering client fetches it at once; the window is in the store, so the
  // fetch may reach another process), or a request whose "deviceToken" query is that token.
  // Anyone else: 403 DeviceTokenMismatch.
  Answer deviceToken(std::string_view installationGuid, const QueryParams& query,
                     std::int64_t now);
  Answer updateInstallation(std::string_view installationGuid, const QueryParams& query,
                            std::string_view body, std::int64_t now);
  Answer addEvent(std::string_view body, std::int64_t now);
  Answer addEventBatch(std::string_view body, std::int64_t now);
  Answer menuTranslations(const QueryParams& query);
  Answer banners(std::string_view place, const QueryParams& query);
  // Writes the confirmation code (never anything else of the request) to the log.
  Answer signUp(std::string_view body, std::int64_t now);
  // The answer carries a "location" header: the account's set-password address.
  Answer confirmSignUp(std::string_view body, std::string_view locationBase, std::int64_t now);
  Answer setPassword(std::string_view userGuid, std::string_view body);
  // Throttled per account and per `peer` (SignInThrottle); an attempt held back answers
  // UserOrPasswordNotFound, as a wrong password does.
  Answer signInDevice(std::string_view body, std::string_view peer, std::int64_t now);
  // Answers for an installation's own user only, whose GUID reaches nobody but the holder of
  // its device token; it shows the account signed in there, if any. An account's own GUID,
  // which sign-up and sign-in hand out, is UserNotFound here.
  Answer userInfo(std::string_view userGuid);

  std::optional<std::string> lastConfirmationCode() const;

 private:
  Answer databaseError() const;

  Store& store_;
  const Translations& translations_;
  EndpointSettings settings_;
  mutable std::mutex codeMutex_;
  std::optional<std::string> lastCode_;
  SignInThrottle throttle_;
};

}  // namespace service
