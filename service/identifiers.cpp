/*
 * Turns random bytes from OpenSSL into GUIDs, device tokens and confirmation codes, and checks
 * whether a text has the shape of the first two. The makers draw through one helper that logs a
 * failure, and pass that failure on as an empty string. No state is kept between calls.
 */
#include "service/identifiers.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "engine/log.h"

namespace service {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool randomBytes(unsigned char* out, int count) {
  if (RAND_bytes(out, count) == 1) return true;
  engine::log::error("service: the random generator failed");
  return false;
}

std::string hex(const unsigned char* bytes, std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string newGuid() {
  std::array<unsigned char, 16> bytes{};
  if (!randomBytes(bytes.data(), bytes.size())) return "";
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string text = hex(bytes.data(), bytes.size());
  // Cuts the 32 digits at 8, 12, 16 and 20, which gives the groups 8-4-4-4-12 and 36 characters
  // with the dashes.
  return text.substr(0, 8) + "-" + text.substr(8, 4) + "-" + text.substr(12, 4) + "-" +
         text.substr(16, 4) + "-" + text.substr(20);
}

std::string newDeviceToken() {
  std::array<unsigned char, 32> bytes{};
  if (!randomBytes(bytes.data(), bytes.size())) return "";
  return hex(bytes.data(), bytes.size());
}

std::string newConfirmationCode() {
  // Rejection sampling keeps every code equally likely: values at or above the largest
  // multiple of 10^6 below 2^32 would favour the low codes.
  constexpr std::uint32_t kCodes = 1'000'000;
  // 2^32 - 1 leaves 967,295 over a multiple of a million, so the limit is 4,294,000,000 and a draw
  // at or above it is repeated.
  constexpr std::uint32_t kLimit = UINT32_MAX - UINT32_MAX % kCodes;
  std::uint32_t value = 0;
  do {
    if (!randomBytes(reinterpret_cast<unsigned char*>(&value), sizeof value)) return "";
  } while (value >= kLimit);
  char text[8];
  // Leading zeros are kept: a remainder of 42 becomes "000042".
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(value % kCodes));
  return text;
}

// Checks length, dash places and digits only; the version and variant bits are not looked at, and
// upper-case digits fail.
bool isGuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isLowerHex(text[i])) return false;
  }
  return true;
}

bool isDeviceToken(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!isLowerHex(c)) return false;
  }
  return true;
}

}  // namespace service
