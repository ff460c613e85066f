/*
 * Hashes passwords into a self-describing text and checks a password against such a text, and also
 * gives plain SHA-256 digests in hexadecimal. Hashing and checking share one PBKDF2 helper: the
 * first feeds it a new salt, the second the salt and count read back from the stored text. Nothing
 * is kept between calls.
 */
#include "service/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>

#include "bindings/digest.h"
#include "engine/log.h"

namespace service {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Far above any count we write; bounds the work a corrupted row can demand.
constexpr int kMaxIterations = 10'000'000;

// Gives the raw 32 bytes. The same password, salt and count give the same result, which is what
// verification relies on.
std::optional<std::string> derive(std::string_view password, std::string_view salt,
                                  int iterations) {
  std::string out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()),
                        reinterpret_cast<unsigned char*>(out.data())) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> hashPassword(std::string_view password, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) {
    engine::log::error("service: password hash iterations out of range");
    return std::nullopt;
  }
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
    engine::log::error("service: the random generator failed");
    return std::nullopt;
  }
  auto hash = derive(password, salt, iterations);
  if (!hash) {
    engine::log::error("service: PBKDF2 failed");
    return std::nullopt;
  }
  // "$" can separate the fields because it is not in the Base64 alphabet.
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         bindings::base64Encode(salt) + "$" + bindings::base64Encode(*hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  // Each call cuts the next field off the front of `stored`, so the calls below must stay in the
  // order of the format. After the last field `stored` is empty.
  auto next = [&stored]() -> std::string_view {
    auto cut = stored.find('$');
    std::string_view part = stored.substr(0, cut);
    stored = cut == std::string_view::npos ? std::string_view{} : stored.substr(cut + 1);
    return part;
  };
  if (next() != kScheme) return false;
  std::string_view countText = next();
  int iterations = 0;
  auto [end, error] =
      std::from_chars(countText.data(), countText.data() + countText.size(), iterations);
  // from_chars stops at the first character that is not a digit and still reports success, so
  // "600x" would pass as 600 without the check on `end`. A count too large for an int arrives as
  // an error.
  if (error != std::errc{} || end != countText.data() + countText.size() || iterations < 1 ||
      iterations > kMaxIterations) {
    return false;
  }
  auto salt = bindings::base64Decode(next());
  auto expected = bindings::base64Decode(next());
  // The size check has to precede the comparison, which reads 32 bytes from both buffers whatever
  // their length.
  if (!salt || !expected || expected->size() != kHashBytes || !stored.empty()) return false;
  auto actual = derive(password, *salt, iterations);
  return actual && CRYPTO_memcmp(actual->data(), expected->data(), kHashBytes) == 0;
}

// Unsalted and fast, so equal texts give equal digests. The 32 digest bytes become 64 characters.
std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    engine::log::error("service: SHA-256 failed");
    return "";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace service
