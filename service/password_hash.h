#pragma once
// Salted, slow password hashes (PBKDF2-HMAC-SHA256 through OpenSSL EVP), and the digest that
// keeps confirmation codes out of the database. Nothing here logs or keeps a clear text.
//
// Stored form: "pbkdf2-sha256$ITERATIONS$SALT$HASH", salt (16 bytes) and hash (32 bytes) in
// Base64. The iteration count travels with each hash, so raising it later leaves old hashes
// checkable.

#include <optional>
#include <string>
#include <string_view>

namespace service {

// 600 000 rounds: the current common advice for PBKDF2-HMAC-SHA256.
inline constexpr int kDefaultPasswordIterations = 600'000;

// The stored form for `password` with a fresh random salt; nullopt (with an error in the log)
// when the random generator or the KDF fails or `iterations` is below 1.
std::optional<std::string> hashPassword(std::string_view password,
                                        int iterations = kDefaultPasswordIterations);

// Whether `password` matches the stored form; false for a stored text of another shape. The
// final comparison is constant-time.
bool verifyPassword(std::string_view password, std::string_view stored);

// SHA-256 of `text` as lower-case hexadecimal; "" only if the crypto library fails.
std::string sha256Hex(std::string_view text);

}  // namespace service
