#pragma once
// The service's side of the signed "Authorization" header. A client proves it knows its secret
// by an HMAC over the verb, the path, the MD5 of the query text, the MD5 of the body and the
// second the request was built at; the service recomputes it and compares in constant time.
//
// Header shape, exactly (one space, no others):
//   Signature clientId="ID",algorithm="hmac-sha256",timestamp="T",signature="S"
// Key text  = Base64(HMAC-SHA256(key = T, message = verb + secret))
// Signature = Base64(HMAC-SHA256(key = key text, message =
//   "clientId=ID;HTTPVerb=VERB;path=PATH;query=MD5(query);body=MD5(body);timestamp=T;"))

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct AuthorizationFields {
  std::string clientId;
  std::string algorithm;
  std::string timestamp;  // the digits as sent; they are what was signed
  std::string signature;
};

// The four fields of a header of the shape above, or nullopt for anything else (another
// prefix, extra spaces, other names or order, a value holding a quote, a missing pair).
std::optional<AuthorizationFields> parseAuthorization(std::string_view header);

// The signature a client holding `secret` computes for this request. `query` is the raw text
// after "?" (empty when none), `body` the bytes sent.
std::string computeSignature(std::string_view clientId, std::string_view secret,
                             std::string_view verb, std::string_view path,
                             std::string_view query, std::string_view body,
                             std::string_view timestamp);

enum class SignatureVerdict {
  Accepted,
  InvalidSign,     // no or malformed header, unknown client, other algorithm, wrong signature
  RequestExpired,  // a correct signature whose timestamp is more than the window from now
};

struct SignedRequest {
  std::string_view authorization;  // the header's value; empty when absent
  std::string_view verb;
  std::string_view path;   // raw path of the request target, without the query
  std::string_view query;  // raw text after the first "?", before any URL decoding
  std::string_view body;
};

// Verifies `request` against `clients` (client id -> secret). `now` and the window are in
// seconds since 1970 UTC; a timestamp exactly `windowSeconds` away is still accepted. The
// signature is checked before the time, so only a holder of the secret learns that its clock
// is off.
SignatureVerdict verifySignature(const SignedRequest& request,
                                 const std::map<std::string, std::string>& clients,
                                 std::int64_t now, std::int64_t windowSeconds);

}  // namespace service
