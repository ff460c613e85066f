/*
 * Computes digests and Base64 text through OpenSSL's one-shot calls, so no state is kept between
 * calls. The digests and the encoder pass their input through one helper that gives empty input a
 * real address, while the decoder returns early on empty text. The decoder checks length,
 * alphabet, padding and unused bits before OpenSSL sees the text, because EVP_DecodeBlock by
 * itself tolerates surrounding whitespace.
 */
#include "bindings/digest.h"

#include <openssl/evp.h>

#include <array>

#include "engine/log.h"

namespace bindings {

namespace {

const unsigned char* bytes(std::string_view s) {
  // OpenSSL reads a null key pointer as "keep the previous key", so an empty input still needs
  // a real address.
  static const unsigned char kEmpty = 0;
  return s.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(s.data());
}

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is not in the alphabet and gives -1, which is how base64Decode refuses padding anywhere but
// at the end.
int alphabetIndex(char c) {
  auto pos = kAlphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

}  // namespace

std::string md5Hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes(data), data.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
    engine::log::error("digest: MD5 is not available");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  // High half first: the byte 0x3f becomes "3f".
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

std::string hmacSha256(std::string_view key, std::string_view data) {
  // 32 is the size of a SHA-256 result; the length check below relies on it.
  std::string mac(32, '\0');
  std::size_t length = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, bytes(key), key.size(), bytes(data),
                 data.size(), reinterpret_cast<unsigned char*>(mac.data()), mac.size(), &length) ||
      length != mac.size()) {
    engine::log::error("digest: HMAC-SHA256 failed");
    return {};
  }
  return mac;
}

std::string base64Encode(std::string_view data) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes. Four bytes give 4 * 2 + 1 = 9; the resize then drops the NUL and leaves 8.
  std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock takes an int length; the service's bodies are far below that.
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes(data),
                                static_cast<int>(data.size()));
  text.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  // For "QQ=A" this counts one, so the loop below still reaches the '=' and refuses the text.
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (alphabetIndex(text[i]) < 0) return std::nullopt;
  }
  if (padding > 0) {
    // The bits the padding leaves unused must be zero, so each byte string has one encoding.
    int last = alphabetIndex(text[text.size() - padding - 1]);
    // With two '=' the last character carries 2 data bits and 4 unused ones, with one '=' 4 and 2.
    // "QQ==" passes (Q is 16, low four bits zero); "QR==" is refused (R is 17).
    int unusedMask = padding == 2 ? 0x0f : 0x03;
    if ((last & unusedMask) != 0) return std::nullopt;
  }
  if (text.empty()) return std::string();

  // Sized for full groups, as EVP_DecodeBlock writes them: "QQ==" fills 3 bytes, then the two
  // padding bytes are cut off.
  std::string data(text.size() / 4 * 3, '\0');
  int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(data.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (written < 0 || static_cast<std::size_t>(written) != data.size()) return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  data.resize(data.size() - padding);
  return data;
}

}  // namespace bindings
