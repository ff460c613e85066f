#pragma once
// The signed "Authorization" header of a request to the reference service, built the way the
// platform client builds it, for the tests and the load benchmark to sign with.

#include <cstdint>
#include <string>

#include "bindings/digest.h"

namespace service_test {

inline constexpr const char* kClientId = "zarvex-test-client";
inline constexpr const char* kSecret = "test-secret-not-for-use";
inline constexpr std::int64_t kStartTime = 1'552'000'000;

// The header value, built the way the client builds it: the request key is the HMAC of the
// verb and secret under the timestamp, in Base64; the signature is the HMAC of the string to
// sign under that Base64 text.
inline std::string signedHeader(const std::string& clientId, const std::string& secret,
                                const std::string& verb, const std::string& path,
                                const std::string& query, const std::string& body,
                                std::int64_t timestamp) {
  std::string t = std::to_string(timestamp);
  std::string toSign = "clientId=" + clientId + ";HTTPVerb=" + verb + ";path=" + path +
                       ";query=" + bindings::md5Hex(query) + ";body=" + bindings::md5Hex(body) +
                       ";timestamp=" + t + ";";
  std::string requestKey = bindings::base64Encode(bindings::hmacSha256(t, verb + secret));
  std::string signature = bindings::base64Encode(bindings::hmacSha256(requestKey, toSign));
  return "Signature clientId=\"" + clientId + "\",algorithm=\"hmac-sha256\",timestamp=\"" + t +
         "\",signature=\"" + signature + "\"";
}

}  // namespace service_test
