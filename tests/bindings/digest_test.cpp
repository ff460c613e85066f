/*
 * Compares MD5, HMAC-SHA256 and Base64 results with tables of known answers. Two helpers translate
 * between hex text and raw bytes, so the tables stay readable while the bindings take and return
 * binary strings. The tests share no state. Beyond the tables they pin down zero bytes, all 256
 * byte values and malformed Base64, which must decode to an empty optional.
 */
#include "bindings/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes two digits at a time, so "c3a9" becomes the bytes 0xc3 and 0xa9. An odd last digit is
// dropped, and std::stoi throws on a pair that holds no hex number.
std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string toHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: a plain char may be signed, and 0xb0 would then shift to a negative
  // index. Here it gives 'b' and '0'.
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 0x0f]);
  }
  return hex;
}

TEST(Digest, Md5MatchesTheReferenceSuite) {
  struct Case {
    std::string input;
    std::string hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(bindings::md5Hex(c.input), c.hex) << '"' << c.input << '"';
}

TEST(Digest, Md5HashesBytesNotCharacters) {
  // "é" as its two UTF-8 bytes, and a zero byte inside the input.
  EXPECT_EQ(bindings::md5Hex("\xc3\xa9"), bindings::md5Hex(fromHex("c3a9")));
  // The explicit length of 3 keeps the zero byte and the b. Without it the string would end after
  // the a and both hashes would be equal.
  EXPECT_NE(bindings::md5Hex(std::string("a\0b", 3)), bindings::md5Hex("a"));
}

TEST(Digest, HmacSha256MatchesTheReferenceVectors) {
  struct Case {
    std::string name;
    std::string key;
    std::string data;
    std::string macHex;  // a shorter value compares the leading bytes only
  };
  // 131 bytes is longer than SHA-256's 64-byte block, so HMAC has to hash this key before using
  // it.
  const std::string key131aa(131, '\xaa');
  const Case cases[] = {
      {"case 1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"case 4", fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"case 5", std::string(20, '\x0c'), "Test With Truncation",
       "a3b6167473100ee06e0c796c2955552b"},
      {"case 6", key131aa, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"case 7", key131aa,
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
      {"empty key and data", "", "",
       "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
  };
  for (const auto& c : cases) {
    std::string mac = bindings::hmacSha256(c.key, c.data);
    // The MAC is 32 raw bytes, or 64 hex digits. Case 5 lists 32 digits, so its comparison covers
    // the first 16 bytes.
    ASSERT_EQ(mac.size(), 32u) << c.name;
    EXPECT_EQ(toHex(mac).substr(0, c.macHex.size()), c.macHex) << c.name;
  }
}

TEST(Digest, Base64MatchesTheReferenceVectorsBothWays) {
  struct Case {
    std::string data;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},  // the two characters past the letters and digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bindings::base64Encode(c.data), c.text) << '"' << c.data << '"';
    // Empty text must give an optional that holds an empty string, which differs from the nullopt
    // of a refusal.
    EXPECT_EQ(bindings::base64Decode(c.text), c.data) << '"' << c.text << '"';
  }
}

TEST(Digest, Base64RoundTripsEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // These lengths leave 2, 0 and 1 bytes after the last group of three, which gives one, no and
  // two padding characters.
  for (std::size_t length : {254u, 255u, 256u}) {
    std::string data = all.substr(0, length);
    EXPECT_EQ(bindings::base64Decode(bindings::base64Encode(data)), data) << length;
  }
}

TEST(Digest, Base64DecodeRefusesTextsOutsideTheStandardForm) {
  const char* bad[] = {
      "Zg=",       // length not a multiple of 4
      "Zg",        // padding left out
      "Zm9v!A==",  // character outside the alphabet
      "Zg==Zg==",  // padding before the end
      "Z===",      // three padding characters
      "====",      // padding only
      "Zh==",      // unused bits not zero
      "Zm9=",      // unused bits not zero, one padding character
      "-_8=",      // the URL-safe alphabet
      " Zg=",      // whitespace
      "Zm9v\n",    // line break
  };
  // In "Zh==" the h stands for 33, binary 100001, whose last four bits belong to no byte and must
  // be zero; "Zg==" has 100000 there.
  for (const char* text : bad) EXPECT_EQ(bindings::base64Decode(text), std::nullopt) << text;
}

}  // namespace
