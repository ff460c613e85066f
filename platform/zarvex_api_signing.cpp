// Signing, the clock it rests on, and the common first half of every request.

#include <chrono>
#include <cstdio>

#include "bindings/digest.h"
#include "engine/type_name.h"
#include "platform/service_connection.h"
#include "platform/utc_clock.h"
#include "platform/zarvex_api.h"

namespace {

// Turns a verb, a path, a query and a body into a signed request and sends it. Exchange calls
// SendSigned, which builds the address and lets SignedRequest stamp the time and add the signature
// header. The stamp in currentTimestamp is shared state: the derived key, the signed text and the
// header all read it, so it must be set once before signing and stay the same until the header is
// complete. Without a connection nothing is sent and the exchange holds a null transfer.
constexpr std::string_view kContentType = "application/json; charset=UTF-8";

}  // namespace

// Whole seconds since the start of 1970 in UTC, so 1.9 s gives 1.
std::int32_t ZarvexAPI::GetTimestamp() {
  // duration_cast truncates toward zero, as the service expects of a fraction of a second.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(UtcClock::now().time_since_epoch());
  return static_cast<std::int32_t>(seconds.count());
}

void ZarvexAPI::SetTimeStamp() { currentTimestamp = GetTimestamp(); }

std::string ZarvexAPI::GetFormattedW3CDate() {
  using namespace std::chrono;
  // Cutting to milliseconds first means no later field has to be rounded up: 59.9996 s stays
  // 59.999 and cannot print as 60.
  const auto now = floor<milliseconds>(UtcClock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  // What is left after the day is removed is the time of day, from 0 up to just under 24 hours. At
  // 7 h 5 min 9.045 s the text has "07:05:09.045", each field padded to a fixed width.
  const hh_mm_ss<milliseconds> clock{now - day};
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string ZarvexAPI::GetHashMD5(std::string_view data) { return bindings::md5Hex(data); }

// The key comes first and the message second; GetSignature depends on this order in both of its
// steps.
std::string ZarvexAPI::HashHMAC(std::string_view key, std::string_view message) {
  return bindings::hmacSha256(key, message);
}

// Lays out the text that is signed. Labels, order and the closing semicolon are all part of it, so
// changing any of them changes every signature. Query and body enter as MD5 hex digests, and an
// empty one is hashed as well, so its field is never blank.
std::string ZarvexAPI::stringToSign(std::string_view mbody, std::string_view httpVerb,
                                    std::string_view methodPath, std::string_view queryStr) const {
  std::string text;
  // The labels take 50 characters and the two digests 64, which leaves 46 of the 160 for the verb
  // and the timestamp. The reserve only spares reallocations; a longer text still fits.
  text.reserve(160 + ClientID.size() + methodPath.size());
  text.append("clientId=").append(ClientID);
  text.append(";HTTPVerb=").append(httpVerb);
  text.append(";path=").append(methodPath);
  text.append(";query=").append(GetHashMD5(queryStr));
  text.append(";body=").append(GetHashMD5(mbody));
  text.append(";timestamp=").append(std::to_string(currentTimestamp)).append(";");
  return text;
}

// Signs in two steps. The first HMAC has the timestamp as its key and the verb followed by the
// secret as its message, so for a POST at 1000 it is keyed with "1000" over "POST" and the secret.
// Its Base64 text then keys the HMAC over stringToSign.
std::string ZarvexAPI::GetSignature(std::string_view mbody, std::string_view httpVerb,
                                    std::string_view methodPath, std::string_view queryStr) const {
  const std::string timestamp = std::to_string(currentTimestamp);
  std::string keyMessage;
  keyMessage.reserve(httpVerb.size() + clientSecret.size());
  keyMessage.append(httpVerb).append(clientSecret);
  // The key is the Base64 text itself, not the bytes it encodes.
  const std::string requestKey = bindings::base64Encode(HashHMAC(timestamp, keyMessage));
  return bindings::base64Encode(
      HashHMAC(requestKey, stringToSign(mbody, httpVerb, methodPath, queryStr)));
}

std::string ZarvexAPI::GetAuthHeaderSignature(std::string_view body, std::string_view requestMethod,
                                              std::string_view path, std::string_view query) const {
  std::string header = "Signature clientId=\"";
  header.append(ClientID);
  header.append("\",algorithm=\"hmac-sha256\",timestamp=\"");
  // The same stamp that went into the signature is sent in clear, as the receiver needs it to
  // compute the same key and text.
  header.append(std::to_string(currentTimestamp));
  header.append("\",signature=\"");
  header.append(GetSignature(body, requestMethod, path, query));
  header.append("\"");
  return header;
}

// Null outside a world, so callers test the result before they use it.
ServiceConnection* ZarvexAPI::connection() const {
  return inWorld() ? ServiceConnection::of(world()) : nullptr;
}

std::string ZarvexAPI::serverUrl() const {
  const ServiceConnection* link = connection();
  return link ? link->baseUrl() : std::string();
}

// Static, for callers without an object: it asks the current Instance and gives an empty text when
// there is none.
std::string ZarvexAPI::GetServerURL() {
  const ZarvexAPI* api = Instance.get();
  return api ? api->serverUrl() : std::string();
}

std::shared_ptr<const bindings::HttpTransfer> ZarvexAPI::SendSigned(bindings::HttpMethod verb,
                                                                    std::string_view path,
                                                                    std::string_view query,
                                                                    const std::string& body,
                                                                    const std::string& url) {
  ServiceConnection* connection = this->connection();
  if (!connection) {
    // The stamp moves on even when nothing can be sent, so currentTimestamp always tells of the
    // latest attempt.
    SetTimeStamp();
    return nullptr;
  }
  std::string address = url;
  // An address given by the caller is used as it stands, and the query is then only signed, not
  // appended. Otherwise "/v3/translations/menu" with "language=en" becomes the base address
  // followed by "/v3/translations/menu?language=en"; an empty query adds no question mark.
  if (address.empty()) {
    address = connection->baseUrl();
    address.append(path);
    if (!query.empty()) address.append("?").append(query);
  }
  return connection->client().send(SignedRequest(verb, std::move(address), path, query, body));
}

bindings::HttpRequest ZarvexAPI::SignedRequest(bindings::HttpMethod verb, std::string url,
                                               std::string_view path, std::string_view query,
                                               const std::string& body) {
  // Must come before the header is built, which reads currentTimestamp; otherwise the request
  // would carry the previous request's time.
  SetTimeStamp();
  bindings::HttpRequest request;
  request.method = verb;
  request.url = std::move(url);
  request.headers.push_back({"Content-Type", std::string(kContentType)});
  request.headers.push_back(
      {"Authorization", GetAuthHeaderSignature(body, bindings::httpMethodName(verb), path, query)});
  // Exactly the bytes that were hashed for the signature; changing the body after this point would
  // make the two disagree.
  request.body = body;
  return request;
}

// An exact, case-sensitive match. For these two messages sending the same batch again would fail
// again, so batchAnswerOf reports them as Rejected; any other text leaves the batch open to
// another try.
bool ZarvexAPI::RefusesTheBatchForGood(std::string_view message) {
  return message == "InvalidJsonData" || message == "PayloadTooLarge";
}

// The request is sent here, before the returned exchange is awaited or read. A null transfer is
// wrapped too, so callers treat both cases alike.
SignedExchange ZarvexAPI::Exchange(bindings::HttpMethod verb, const std::string& path,
                                   std::string_view query, const std::string& body,
                                   const std::string& url) {
  return SignedExchange(SendSigned(verb, path, query, body, url), path, engine::typeName(*this));
}
