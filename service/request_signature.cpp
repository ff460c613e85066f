/*
 * Checks that a request was signed by a known client and is recent enough. The header is split
 * into its four fields, the client's secret is looked up, the signature is computed again from the
 * request as received, and the two are compared before the timestamp is weighed. The functions
 * keep no state; the clients and the current time come from the caller.
 */
#include "service/request_signature.h"

#include <openssl/crypto.h>

#include <cctype>

#include "bindings/digest.h"

namespace service {

namespace {

constexpr std::string_view kPrefix = "Signature ";
constexpr std::string_view kAlgorithm = "hmac-sha256";
// An int32 timestamp has at most 10 digits; longer texts cannot come from the client.
constexpr std::size_t kMaxTimestampDigits = 10;

// Reads `name="value"` at the front of `text`, advancing past it; the value may not hold a
// quote, since the client never writes one inside a value.
std::optional<std::string> takePair(std::string_view& text, std::string_view name) {
  // `text` may already have been shortened when nullopt is returned, so a caller has to give up
  // then instead of trying another name.
  if (text.substr(0, name.size()) != name) return std::nullopt;
  text.remove_prefix(name.size());
  if (text.substr(0, 2) != "=\"") return std::nullopt;
  text.remove_prefix(2);
  auto close = text.find('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string value(text.substr(0, close));
  text.remove_prefix(close + 1);
  return value;
}

// Besides the shape, this guards the later conversion: at most ten digits, so 9,999,999,999 at the
// largest, which std::stoll reads without throwing.
bool allDigits(std::string_view text) {
  if (text.empty() || text.size() > kMaxTimestampDigits) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// Walks the header from left to right, with one comma between pairs. Text left after the
// signature, even a space, fails the whole header.
std::optional<AuthorizationFields> parseAuthorization(std::string_view header) {
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  header.remove_prefix(kPrefix.size());
  AuthorizationFields fields;
  auto clientId = takePair(header, "clientId");
  if (!clientId || header.substr(0, 1) != ",") return std::nullopt;
  header.remove_prefix(1);
  auto algorithm = takePair(header, "algorithm");
  if (!algorithm || header.substr(0, 1) != ",") return std::nullopt;
  header.remove_prefix(1);
  auto timestamp = takePair(header, "timestamp");
  if (!timestamp || header.substr(0, 1) != ",") return std::nullopt;
  header.remove_prefix(1);
  auto signature = takePair(header, "signature");
  if (!signature || !header.empty()) return std::nullopt;
  return AuthorizationFields{std::move(*clientId), std::move(*algorithm), std::move(*timestamp),
                             std::move(*signature)};
}

// Two HMACs are chained: the first turns timestamp, verb and secret into a key text, the second
// signs the request with it. For verb GET and secret "abc" the first message is "GETabc". Verb,
// path, query and timestamp must be exactly what the client used, since one different byte changes
// the result.
std::string computeSignature(std::string_view clientId, std::string_view secret,
                             std::string_view verb, std::string_view path,
                             std::string_view query, std::string_view body,
                             std::string_view timestamp) {
  std::string toSign;
  toSign.append("clientId=").append(clientId);
  toSign.append(";HTTPVerb=").append(verb);
  toSign.append(";path=").append(path);
  toSign.append(";query=").append(bindings::md5Hex(query));
  toSign.append(";body=").append(bindings::md5Hex(body));
  toSign.append(";timestamp=").append(timestamp).append(";");
  std::string keyMessage = std::string(verb) + std::string(secret);
  std::string keyText = bindings::base64Encode(bindings::hmacSha256(timestamp, keyMessage));
  return bindings::base64Encode(bindings::hmacSha256(keyText, toSign));
}

SignatureVerdict verifySignature(const SignedRequest& request,
                                 const std::map<std::string, std::string>& clients,
                                 std::int64_t now, std::int64_t windowSeconds) {
  auto fields = parseAuthorization(request.authorization);
  if (!fields || fields->algorithm != kAlgorithm || !allDigits(fields->timestamp)) {
    return SignatureVerdict::InvalidSign;
  }
  auto client = clients.find(fields->clientId);
  if (client == clients.end()) return SignatureVerdict::InvalidSign;
  // The timestamp goes in as text, not as a number, so leading zeros survive as they were sent.
  std::string expected = computeSignature(fields->clientId, client->second, request.verb,
                                          request.path, request.query, request.body,
                                          fields->timestamp);
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must be equal
  // first.
  if (expected.empty() || expected.size() != fields->signature.size() ||
      CRYPTO_memcmp(expected.data(), fields->signature.data(), expected.size()) != 0) {
    return SignatureVerdict::InvalidSign;
  }
  std::int64_t timestamp = std::stoll(fields->timestamp);
  // Clocks may be off in either direction. With a window of 300 and now at 1000, timestamps 700
  // and 1300 are accepted, while 699 and 1301 are expired.
  std::int64_t skew = now > timestamp ? now - timestamp : timestamp - now;
  return skew > windowSeconds ? SignatureVerdict::RequestExpired : SignatureVerdict::Accepted;
}

}  // namespace service
