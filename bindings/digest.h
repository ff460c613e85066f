#pragma once
// The standard digests and encodings the service client signs its requests with. Byte strings
// travel in std::string (any byte value, embedded zeros included); text is UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace bindings {

// MD5 of `data`, 32 lower-case hexadecimal characters. Returns "" (and logs an error) only if
// the crypto library cannot run MD5 at all, which a FIPS-only build would do.
std::string md5Hex(std::string_view data);

// HMAC-SHA256 of `data` under `key`: 32 raw bytes. Keys of any length, the empty key included.
// Returns "" (and logs an error) only if the crypto library fails.
std::string hmacSha256(std::string_view key, std::string_view data);

// Base64 with the standard alphabet and "=" padding, no line breaks.
std::string base64Encode(std::string_view data);

// Inverse of base64Encode. Strict: the length must be a multiple of 4, only the standard
// alphabet, at most two "=" and only at the end, unused bits zero, no whitespace. Anything else
// gives nullopt (no log line: a bad text is an answer, not a fault).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace bindings
