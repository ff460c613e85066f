/*
 * Answers the service's requests: registering installations, storing events, serving translations
 * and banners, and taking an account from sign-up to sign-in. The methods that take input check
 * its shape first, then go to store_, and finish through successAnswer() or errorAnswer(), with
 * failed store calls passing through databaseError(). An installation starts at
 * registerInstallation(), which opens the claim that lets deviceToken() hand out the token
 * updateInstallation() and signInDevice() ask for. An account goes through signUp(),
 * confirmSignUp() and setPassword() in that order before signInDevice() can bind it to an
 * installation, after which userInfo() shows its profile there. The last confirmation code is kept
 * in lastCode_, which is read and written under codeMutex_.
 */
#include "service/endpoints.h"

#include <openssl/crypto.h>

#include <charconv>

#include "engine/log.h"
#include "service/identifiers.h"
#include "service/password_hash.h"

namespace service {

using bindings::json::Json;
namespace json = bindings::json;

namespace {

// These limits count bytes, not letters: a name of 50 two-byte letters is exactly 100 and passes,
// one of 51 is 102 and is refused.
constexpr std::size_t kMaxEmailBytes = 254;
constexpr std::size_t kMinPasswordBytes = 6;
constexpr std::size_t kMaxPasswordBytes = 128;
constexpr std::size_t kMaxNameBytes = 100;

// A plain shape check: the client applies its own stricter pattern before it sends; here we
// only keep out texts no mail system would take.
bool looksLikeEmail(std::string_view email) {
  if (email.size() < 3 || email.size() > kMaxEmailBytes) return false;
  auto at = email.find('@');
  // The npos test must come before the second find: npos + 1 wraps to 0, so the search would start
  // over from the beginning.
  if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  // The bytes are read as unsigned so that those of 0x80 and above pass; as signed values they
  // would be negative and fall under the test for controls and spaces.
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  std::string_view domain = email.substr(at + 1);
  // The shortest domain that passes has three bytes, such as "b.c"; "localhost" fails for want of
  // a dot, and "b..c" for its empty label.
  return domain.size() >= 3 && domain.find('.') != std::string_view::npos &&
         domain.front() != '.' && domain.back() != '.' && domain.front() != '-' &&
         domain.find("..") == std::string_view::npos;
}

// Both ends are included, so 6 and 128 bytes pass. signInDevice() applies the same test as
// setPassword(), before it looks at the stored hash, so raising the minimum would also shut out
// accounts whose present password is shorter.
bool acceptablePassword(std::string_view password) {
  return password.size() >= kMinPasswordBytes && password.size() <= kMaxPasswordBytes;
}

// Gives nullopt both for text that does not parse and for valid JSON of another kind, such as an
// array or a number, so callers need a single test before they look up members.
std::optional<Json> parseObject(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// A member that may be absent or null, or else must be a string: nullopt when it is of
// another type; an inner nullopt for absent or null.
std::optional<std::optional<std::string>> optionalString(const Json& object, std::string_view key) {
  const Json* value = json::member(object, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return std::nullopt;
  return std::optional<std::string>(value->get<std::string>());
}

// Only eventType is required. The three texts may be absent or null, but one of another type, such
// as a number for createdAt, refuses the record. The whole record is also kept as JSON text, so
// members not read here are stored too; that text is written anew from the parsed value and need
// not match the client's bytes.
std::optional<EventRecord> readEvent(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto type = json::getInt(record, "eventType");
  auto session = optionalString(record, "sessionGuid");
  auto token = optionalString(record, "deviceToken");
  auto created = optionalString(record, "createdAt");
  if (!type || !session || !token || !created) return std::nullopt;
  return EventRecord{*type, *session, *token, *created, json::dump(record)};
}

// Keeps the member in the answer with a JSON null when there is no text, rather than leaving it
// out.
Json nullable(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// The base is joined as it stands, so it must come without a closing slash.
std::string installationLocation(std::string_view base, std::string_view guid) {
  return std::string(base) + "/v3/installations/" + std::string(guid) + "/deviceToken";
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides. It takes the same time wherever the first difference lies, which an ordinary comparison
// does not.
bool sameSecret(std::string_view given, std::string_view known) {
  return given.size() == known.size() &&
         CRYPTO_memcmp(given.data(), known.data(), known.size()) == 0;
}

}  // namespace

// A code missing from the table gets 400, which is what the various "Invalid..." codes for
// malformed input rely on; InvalidSign is listed because it needs 401. A new error code needs an
// entry here unless 400 suits it. The keys are views, so they must point at text that lives as
// long as the table, as literals do.
int statusForError(std::string_view code) {
  static const std::map<std::string_view, int> kStatus = {
      {"InvalidSign", 401},          {"RequestExpired", 401},
      {"UserOrPasswordNotFound", 401}, {"UserNotConfirmed", 403},
      {"DeviceTokenMismatch", 403},  {"NotFound", 404},
      {"DeviceNotFound", 404},       {"UserNotFound", 404},
      {"LanguageNotSupported", 404}, {"UserAlreadyExists", 409},
      {"UserAlreadyConfirmed", 409}, {"PasswordAlreadySet", 409},
      {"ConfirmationCodeExpired", 410}, {"PayloadTooLarge", 413},
      {"DatabaseError", 500},        {"InternalError", 500},
      {"ServiceUnavailable", 503},
  };
  auto it = kStatus.find(code);
  return it == kStatus.end() ? 400 : it->second;
}

Answer successAnswer(Json data, int status) {
  Json body = Json::object();
  body["status"] = "success";
  body["data"] = std::move(data);
  return Answer{status, std::move(body), {}};
}

// The code itself is the message the client reads, so renaming one changes what clients see as
// well as the status looked up for it.
Answer errorAnswer(std::string_view code) {
  Json body = Json::object();
  body["status"] = "error";
  body["message"] = std::string(code);
  return Answer{statusForError(code), std::move(body), {}};
}

// Meant to be called right after a store call has failed: it asks the store at that moment whether
// it can be reached, and answers 503 if not, 500 if so.
Answer Endpoints::databaseError() const {
  // A server that cannot be reached is a passing state, which clients wait out and try again.
  return errorAnswer(store_.reachable() ? "DatabaseError" : "ServiceUnavailable");
}

Answer Endpoints::ping() { return successAnswer(Json{{"ping", 1}}); }

// Has two outcomes that both answer 201 with a location: a known deviceToken in the query
// refreshes that installation and keeps its guid, while an absent, malformed or unknown one leads
// to a new installation. In both cases the token is not in the answer; a claim is opened instead,
// and the location points to where deviceToken() serves it.
Answer Endpoints::registerInstallation(const QueryParams& query, std::string_view body,
                                       std::string_view locationBase, std::int64_t now) {
  auto record = parseObject(body);
  const Json* device = record ? json::member(*record, "device") : nullptr;
  if (!device || !device->is_object()) return errorAnswer("InvalidJsonData");
  std::string deviceText = json::dump(*device);

  // A client that sends its token again is the same installation registering anew.
  if (auto token = query.find("deviceToken"); token != query.end() && isDeviceToken(token->second)) {
    Installation existing;
    // A token the store does not know is no error here: control falls out of this block and a new
    // installation is made.
    StoreStatus found = store_.installationByToken(token->second, existing);
    if (found == StoreStatus::Failed) return databaseError();
    if (found == StoreStatus::Ok) {
      if (store_.updateInstallationDevice(existing.guid, deviceText, now) != StoreStatus::Ok) {
        return databaseError();
      }
      // The claim is opened again for a returning installation too, so following the location
      // works the same as after a first registration. It runs out tokenClaimSeconds after now.
      if (store_.openTokenClaim(existing.guid, now + settings_.tokenClaimSeconds, now) !=
          StoreStatus::Ok) {
        return databaseError();
      }
      Answer answer = successAnswer(Json{{"installationGuid", existing.guid}}, 201);
      answer.headers.emplace_back("location", installationLocation(locationBase, existing.guid));
      return answer;
    }
  }

  const Json* app = json::member(*device, "app");
  // A device without an "app" member is still registered; the store is then asked for the
  // application of an empty id.
  std::string appId = app ? json::getString(*app, "id", "") : "";
  auto applicationGuid = store_.applicationGuid(appId, now);
  if (!applicationGuid) return databaseError();
  // The values are filled in by position, so their order must follow the fields of Installation.
  // Two separate guids are made: one for the installation and one for its own user, which is not
  // an account.
  Installation installation{newGuid(), newDeviceToken(), newGuid(), *applicationGuid, ""};
  // An empty identifier means that it could not be made, and the method stops before such an
  // installation is stored.
  if (installation.guid.empty() || installation.deviceToken.empty() ||
      installation.userGuid.empty()) {
    return errorAnswer("InternalError");
  }
  if (store_.addInstallation(installation, deviceText, now) != StoreStatus::Ok) {
    return databaseError();
  }
  if (store_.openTokenClaim(installation.guid, now + settings_.tokenClaimSeconds, now) !=
      StoreStatus::Ok) {
    return databaseError();
  }
  engine::log::info("service: installation " + installation.guid + " registered");
  Answer answer = successAnswer(Json{{"installationGuid", installation.guid}}, 201);
  answer.headers.emplace_back("location", installationLocation(locationBase, installation.guid));
  return answer;
}

// Hands out the installation's token on one of two grounds: the caller already shows that token in
// the query, or a claim opened by registerInstallation() can be taken.
Answer Endpoints::deviceToken(std::string_view installationGuid, const QueryParams& query,
                              std::int64_t now) {
  Installation installation;
  // Text that is not a guid gets the same DeviceNotFound as an unknown one, without a call to the
  // store.
  StoreStatus found = isGuid(installationGuid)
                          ? store_.installationByGuid(installationGuid, installation)
                          : StoreStatus::NotFound;
  if (found == StoreStatus::Failed) return databaseError();
  if (found != StoreStatus::Ok) return errorAnswer("DeviceNotFound");
  // The client secret ships in every app, so a signature proves nothing about who asks.
  auto token = query.find("deviceToken");
  bool proven = token != query.end() && sameSecret(token->second, installation.deviceToken);
  if (!proven) {
    // Reached only when the token was absent or did not match, so a caller who proves itself by
    // token leaves an open claim untouched.
    StoreStatus claim = store_.takeTokenClaim(installation.guid, now);
    if (claim == StoreStatus::Failed) return databaseError();
    if (claim != StoreStatus::Ok) return errorAnswer("DeviceTokenMismatch");
  }
  Json data = Json::object();
  data["userGuid"] = installation.userGuid;
  data["deviceToken"] = installation.deviceToken;
  data["installationGuid"] = installation.guid;
  data["applicationGuid"] = installation.applicationGuid;
  return successAnswer(std::move(data));
}

// The checks run from cheap to costly: the body and the token's shape are judged before the store
// is asked. A malformed token therefore gives InvalidDeviceToken (400), while a well-formed one of
// another installation gives DeviceTokenMismatch (403).
Answer Endpoints::updateInstallation(std::string_view installationGuid, const QueryParams& query,
                                     std::string_view body, std::int64_t now) {
  auto record = parseObject(body);
  const Json* device = record ? json::member(*record, "device") : nullptr;
  if (!device || !device->is_object()) return errorAnswer("InvalidJsonData");
  auto token = query.find("deviceToken");
  if (token == query.end() || !isDeviceToken(token->second)) {
    return errorAnswer("InvalidDeviceToken");
  }
  Installation installation;
  StoreStatus found = isGuid(installationGuid)
                          ? store_.installationByGuid(installationGuid, installation)
                          : StoreStatus::NotFound;
  if (found == StoreStatus::Failed) return databaseError();
  if (found != StoreStatus::Ok) return errorAnswer("DeviceNotFound");
  // The token is what proves the caller is that installation.
  if (!sameSecret(token->second, installation.deviceToken)) {
    return errorAnswer("DeviceTokenMismatch");
  }
  if (store_.updateInstallationDevice(installation.guid, json::dump(*device), now) !=
      StoreStatus::Ok) {
    return databaseError();
  }
  return successAnswer(Json{{"installationGuid", installation.guid}});
}

// Takes a single object, where addEventBatch() takes an array, and passes no batch key to the
// store.
Answer Endpoints::addEvent(std::string_view body, std::int64_t now) {
  auto parsed = json::parse(body);
  auto record = parsed ? readEvent(*parsed) : std::nullopt;
  if (!record) return errorAnswer("InvalidJsonData");
  if (store_.addEvents({*record}, false, now) != StoreStatus::Ok) return databaseError();
  return successAnswer(Json{{"stored", 1}});
}

// Checks every record before the store is called, then stores them under a key by which a repeat
// of the same batch is recognised. An empty array is accepted and goes to the store as a batch of
// no records.
Answer Endpoints::addEventBatch(std::string_view body, std::int64_t now) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_array()) return errorAnswer("InvalidJsonData");
  std::vector<EventRecord> records;
  records.reserve(parsed->size());
  for (const auto& item : *parsed) {
    auto record = readEvent(item);
    // One bad record refuses the batch whole, so a batch is either stored or not.
    if (!record) return errorAnswer("InvalidJsonData");
    records.push_back(std::move(*record));
  }
  BatchKey key;
  // front() must not be called on an empty array, hence the test. The first record speaks for the
  // whole batch, and a missing installationGuid becomes empty text.
  if (!parsed->empty())
    key.installation = json::getString(parsed->front(), "installationGuid").value_or("");
  // The digest is taken over the raw body, not the parsed records, so a client must send the very
  // same bytes again for its batch to count as a repeat; a change in spacing alone makes another
  // key.
  key.digest = sha256Hex(body);
  switch (store_.addBatch(key, records, now)) {
    case StoreStatus::Ok:
      return successAnswer(Json{{"stored", records.size()}});
    case StoreStatus::Conflict:
      // A client sends a batch again when it did not learn that it was stored (a lost answer,
      // its time limit, a kill before it deleted the file): it is delivered, once.
      return successAnswer(Json{{"stored", 0}, {"repeat", true}});
    case StoreStatus::NotFound:
    case StoreStatus::Failed:
      break;
  }
  return databaseError();
}

// The table stays with translations_; the answer gets its own copy, since successAnswer() takes
// its data by value.
Answer Endpoints::menuTranslations(const QueryParams& query) {
  auto language = query.find("language");
  if (language == query.end() || language->second.empty()) return errorAnswer("InvalidLanguage");
  const Json* table = translations_.table(language->second);
  if (!table) return errorAnswer("LanguageNotSupported");
  return successAnswer(*table);
}

Answer Endpoints::banners(std::string_view place, const QueryParams&) {
  int number = 0;
  auto [end, error] = std::from_chars(place.data(), place.data() + place.size(), number);
  // The whole text must be a number that fits an int: "12" is place 12, while "12a" stops early,
  // "" has no digits and "99999999999" is out of range, and these three give NotFound.
  if (error != std::errc{} || end != place.data() + place.size()) return errorAnswer("NotFound");
  std::vector<Banner> found;
  if (store_.banners(number, found) != StoreStatus::Ok) return databaseError();
  // Made as an array from the start so that a place without banners answers [] and not null.
  Json list = Json::array();
  for (const auto& banner : found) {
    Json item = Json::object();
    item["title"] = banner.title;
    item["imageUrl"] = banner.imageUrl;
    item["link"] = banner.link;
    list.push_back(std::move(item));
  }
  Json data = Json::object();
  data["place"] = number;
  data["banners"] = std::move(list);
  return successAnswer(std::move(data));
}

// Checks the request, makes a code and a guid, and lets the store create the account with a code
// that runs out codeLifetimeSeconds after now. Names may be absent or null, but one of another
// type or over the limit refuses the request.
Answer Endpoints::signUp(std::string_view body, std::int64_t now) {
  auto request = parseObject(body);
  auto email = request ? json::getString(*request, "email") : std::nullopt;
  auto firstname = request ? optionalString(*request, "firstname") : std::nullopt;
  auto lastname = request ? optionalString(*request, "lastname") : std::nullopt;
  if (!email || !firstname || !lastname ||
      (*firstname && (*firstname)->size() > kMaxNameBytes) ||
      (*lastname && (*lastname)->size() > kMaxNameBytes)) {
    return errorAnswer("InvalidJsonData");
  }
  if (!looksLikeEmail(*email)) return errorAnswer("InvalidFormatEmail");
  std::string code = newConfirmationCode();
  std::string guid = newGuid();
  if (code.empty() || guid.empty()) return errorAnswer("InternalError");
  std::string accountGuid;
  // The guid passed in is only an offer: the store reports the account's guid in accountGuid, and
  // it is this one that the log and the answer must use.
  StoreStatus status = store_.signUp(guid, *email, *firstname, *lastname, code,
                                     now + settings_.codeLifetimeSeconds, now, accountGuid);
  if (status == StoreStatus::Conflict) return errorAnswer("UserAlreadyExists");
  if (status != StoreStatus::Ok) return databaseError();
  {
    // The code is remembered only once the store has accepted it, and the inner block gives the
    // lock back before the log is written.
    std::lock_guard lock(codeMutex_);
    lastCode_ = code;
  }
  // The code stands in for the mail a real service would send; the address stays out of the log.
  engine::log::info("service: confirmation code for user " + accountGuid + ": " + code);
  return successAnswer(Json{{"userGuid", accountGuid}});
}

Answer Endpoints::confirmSignUp(std::string_view body, std::string_view locationBase,
                                std::int64_t now) {
  auto request = parseObject(body);
  auto email = request ? json::getString(*request, "email") : std::nullopt;
  auto code = request ? json::getString(*request, "code") : std::nullopt;
  if (!email || !code) return errorAnswer("InvalidJsonData");
  std::string guid;
  // The store judges the code, its lifetime and the number of attempts in this one call. Only
  // Confirmed leaves the switch; the other outcomes return, so guid is used only after a success.
  switch (store_.confirmSignUp(*email, *code, now, settings_.maxCodeAttempts, guid)) {
    case ConfirmOutcome::Confirmed: break;
    case ConfirmOutcome::UnknownUser: return errorAnswer("UserNotFound");
    case ConfirmOutcome::AlreadyConfirmed: return errorAnswer("UserAlreadyConfirmed");
    case ConfirmOutcome::WrongCode: return errorAnswer("InvalidConfirmationCode");
    case ConfirmOutcome::NoCodeLeft: return errorAnswer("ConfirmationCodeExpired");
    case ConfirmOutcome::Failed: return databaseError();
  }
  Answer answer = successAnswer(Json{{"userGuid", guid}});
  // Points the client to the next step, setPassword(), which refuses accounts that are not
  // confirmed.
  answer.headers.emplace_back("location",
                              std::string(locationBase) + "/v3/users/" + guid + "/setPassword");
  return answer;
}

Answer Endpoints::setPassword(std::string_view userGuid, std::string_view body) {
  auto request = parseObject(body);
  auto password = request ? json::getString(*request, "password") : std::nullopt;
  if (!password) return errorAnswer("InvalidJsonData");
  if (!acceptablePassword(*password)) return errorAnswer("InvalidFormatPassword");
  // Checked before hashing, so requests for nobody cost no key derivation.
  User user;
  StoreStatus found = isGuid(userGuid) ? store_.userByGuid(userGuid, user) : StoreStatus::NotFound;
  if (found == StoreStatus::Failed) return databaseError();
  // Users that belong to a device are found by guid as well, but only accounts can have a
  // password, so they are answered as unknown.
  if (found != StoreStatus::Ok || !user.account) return errorAnswer("UserNotFound");
  if (!user.confirmed) return errorAnswer("UserNotConfirmed");
  if (!user.passwordHash.empty()) return errorAnswer("PasswordAlreadySet");
  auto hash = hashPassword(*password, settings_.passwordIterations);
  if (!hash) return errorAnswer("InternalError");
  // The store gives its own verdict on the same conditions, because the user was read before the
  // slow hashing and another request may have set a password meanwhile. The checks above save
  // work; this outcome decides.
  switch (store_.setPassword(user.guid, *hash)) {
    case SetPasswordOutcome::Set: break;
    case SetPasswordOutcome::UnknownUser: return errorAnswer("UserNotFound");
    case SetPasswordOutcome::NotConfirmed: return errorAnswer("UserNotConfirmed");
    case SetPasswordOutcome::AlreadySet: return errorAnswer("PasswordAlreadySet");
    case SetPasswordOutcome::Failed: return databaseError();
  }
  return successAnswer(Json{{"userGuid", user.guid}});
}

// Judges the request's shape, then the device, then the throttle, and only then the user and
// password. Requests that fail before the password stage are not counted as failed attempts,
// except for an email the store does not know.
Answer Endpoints::signInDevice(std::string_view body, std::string_view peer, std::int64_t now) {
  auto request = parseObject(body);
  auto email = request ? json::getString(*request, "email") : std::nullopt;
  auto password = request ? json::getString(*request, "password") : std::nullopt;
  auto token = request ? json::getString(*request, "deviceToken") : std::nullopt;
  if (!email || !password || !token) return errorAnswer("InvalidJsonData");
  if (!looksLikeEmail(*email)) return errorAnswer("InvalidFormatEmail");
  if (!acceptablePassword(*password)) return errorAnswer("InvalidFormatPassword");
  if (!isDeviceToken(*token)) return errorAnswer("InvalidDeviceToken");

  Installation installation;
  StoreStatus device = store_.installationByToken(*token, installation);
  if (device == StoreStatus::Failed) return databaseError();
  if (device != StoreStatus::Ok) return errorAnswer("DeviceNotFound");

  // Comes before the user is read and the password verified, so a held-back attempt costs no key
  // derivation. It gets the same answer as a wrong password and is not itself counted. The moment
  // returned is already allowed: with 1000, an attempt at 999 is refused and one at 1000 goes on.
  if (throttle_.nextAttemptAt(*email, peer, now) > now) {
    return errorAnswer("UserOrPasswordNotFound");
  }
  User user;
  StoreStatus found = store_.userByEmail(*email, user);
  if (found == StoreStatus::Failed) return databaseError();
  if (found != StoreStatus::Ok) {
    throttle_.failed(*email, peer, now);
    return errorAnswer("UserOrPasswordNotFound");
  }
  if (!user.confirmed) return errorAnswer("UserNotConfirmed");
  // The hash is empty between confirmSignUp() and setPassword(). That counts as a failed attempt,
  // and the short circuit keeps verifyPassword() from being given an empty hash.
  if (user.passwordHash.empty() || !verifyPassword(*password, user.passwordHash)) {
    throttle_.failed(*email, peer, now);
    return errorAnswer("UserOrPasswordNotFound");
  }
  // Stands before the binding, so a store failure there does not count against a user whose
  // password was right.
  throttle_.succeeded(*email);
  if (store_.bindAccount(installation.guid, user.guid) != StoreStatus::Ok) return databaseError();
  engine::log::info("service: user " + user.guid + " signed in on installation " +
                    installation.guid);
  Json data = Json::object();
  data["userGuid"] = user.guid;
  data["installationGuid"] = installation.guid;
  return successAnswer(std::move(data));
}

// Takes the guid of a device's own user; an account's guid is answered as unknown. The profile
// shown is that user's own until an account is bound to the installation, and the account's from
// then on.
Answer Endpoints::userInfo(std::string_view userGuid) {
  User user;
  StoreStatus found = isGuid(userGuid) ? store_.userByGuid(userGuid, user) : StoreStatus::NotFound;
  if (found == StoreStatus::Failed) return databaseError();
  if (found != StoreStatus::Ok || user.account) return errorAnswer("UserNotFound");
  // A device knows only its own user; once an account signed in there, that user shows the
  // account's profile.
  Installation installation;
  StoreStatus bound = store_.installationByUser(user.guid, installation);
  if (bound == StoreStatus::Failed) return databaseError();
  if (bound == StoreStatus::Ok && !installation.accountGuid.empty()) {
    User account;
    StoreStatus read = store_.userByGuid(installation.accountGuid, account);
    // NotFound is a database error here, not UserNotFound: the installation names this account, so
    // the store should have it.
    if (read != StoreStatus::Ok) return databaseError();
    // Replaces the whole user, so the userGuid in the answer is the account's and not the one
    // asked for. The installation must be looked up before this, by the device user's guid.
    user = std::move(account);
  }
  auto filled = [](const std::optional<std::string>& text) { return text && !text->empty(); };
  // The email is plain text in User, unlike the names, so empty text is turned into nullopt to
  // appear as null in the profile.
  std::optional<std::string> email =
      user.email.empty() ? std::nullopt : std::optional<std::string>(user.email);
  // Each filled field counts as 1, and multiplying before the whole-number division keeps the
  // fraction from being lost too early: one field gives 100 / 3 = 33, two give 66, three give 100.
  // A name of empty text counts as not filled, though the profile still shows it.
  int percent = (filled(email) + filled(user.firstname) + filled(user.lastname)) * 100 / 3;
  Json profile = Json::object();
  profile["firstname"] = nullable(user.firstname);
  profile["lastname"] = nullable(user.lastname);
  profile["email"] = nullable(email);
  Json data = Json::object();
  data["userGuid"] = user.guid;
  data["percentFillProfile"] = percent;
  data["profile"] = std::move(profile);
  return successAnswer(std::move(data));
}

// Returns a copy made while the lock is held, so a signUp() on another thread cannot change the
// text while the caller reads it.
std::optional<std::string> Endpoints::lastConfirmationCode() const {
  std::lock_guard lock(codeMutex_);
  return lastCode_;
}

}  // namespace service
