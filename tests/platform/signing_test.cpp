// The signature, the header, the time functions and the debug lines, with fixed values worked
// out independently of the client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "bindings/digest.h"
#include "engine/log.h"
#include "platform/utc_clock.h"
#include "platform/zarvex_api.h"
#include "platform/zarvex_api_debug.h"

namespace {

using namespace std::chrono;

// Not a deployment's secret: the key of these fixed test vectors.
constexpr const char* kVectorKey = "test-vector-key";
// Query and body enter the string to sign as MD5 hashes in hex, so an absent one is represented by
// this value and not by an empty field.
constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// Gives a client whose id, key and timestamp are all fixed, which makes its signatures repeatable.
// The timestamp is assigned directly, because SetTimeStamp() would take the current time.
ZarvexAPI signer() {
  ZarvexAPI api;
  api.ClientID = "zarvex-vr";
  api.clientSecret = kVectorKey;
  api.currentTimestamp = 1552000000;
  return api;
}

TEST(Signing, TheEmptyTextHashesToTheMd5OfNoBytes) {
  EXPECT_EQ(ZarvexAPI::GetHashMD5(""), kEmptyMd5);
  EXPECT_EQ(ZarvexAPI::GetHashMD5("language=German"), "df51c3ac88e9ac6a1ddd57790f0c06aa");
}

TEST(Signing, HmacIsSha256OfTheMessageUnderTheKey) {
  // RFC 4231, test case 2.
  const std::string mac = ZarvexAPI::HashHMAC("Jefe", "what do ya want for nothing?");
  // The result is the raw digest of 32 bytes, not its hex form of 64 characters, so it is encoded
  // before the comparison.
  ASSERT_EQ(mac.size(), 32u);
  EXPECT_EQ(bindings::base64Encode(mac), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

// The fields follow the order of a request line, which is not the order of GetSignature's
// parameters.
struct SignatureCase {
  const char* verb;
  const char* path;
  const char* query;
  const char* body;
  const char* signature;
};

class SignatureValues : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureValues, MatchTheIndependentlyComputedSignature) {
  const auto& c = GetParam();
  ZarvexAPI api = signer();
  // The body comes first in this call. All four arguments are texts, so a mix-up would compile and
  // show only as a wrong signature.
  const std::string signature = api.GetSignature(c.body, c.verb, c.path, c.query);
  EXPECT_EQ(signature, c.signature);
  // Base64 turns each 3 bytes into 4 characters: 32 bytes need 11 groups, the last one padded with
  // "=", which makes 44.
  EXPECT_EQ(signature.size(), 44u);
}

// The first and the last signature are also expected from the zarvex sign command in
// sign_command_test.cpp, so the client and the command have to agree.
INSTANTIATE_TEST_SUITE_P(Requests, SignatureValues,
                         ::testing::Values(
                             // A GET without query or body signs the empty text twice.
                             SignatureCase{"GET", "/v3/_ping", "", "",
                                           "hnL2K55X4aYmCzTv1sTudM/8y+pXPYInU4PmR/LaiDg="},
                             SignatureCase{"GET", "/v3/translations/menu", "language=German", "",
                                           "hGMzD69KAcoZ7sdH2I7DBKb029Wo+1JcknNYtXIm374="},
                             // A body with non-ASCII characters is hashed as its UTF-8 bytes.
                             SignatureCase{"POST", "/v3/users/signin/device", "",
                                           "{\"email\":\"j\xC3\xBCrgen@example.de\"}",
                                           "OADVyWrcV0zL36YvGbeHif7dI+Z1QcGwRZUkgsOFClY="}));

TEST(Signing, TheHeaderHasOneSpaceAndFourQuotedPairsInOrder) {
  ZarvexAPI api = signer();
  const std::string header = api.GetAuthHeaderSignature("", "GET", "/v3/_ping", "");
  EXPECT_EQ(header,
            "Signature clientId=\"zarvex-vr\",algorithm=\"hmac-sha256\",timestamp=\"1552000000\","
            "signature=\"hnL2K55X4aYmCzTv1sTudM/8y+pXPYInU4PmR/LaiDg=\"");
  // The one space stands between the scheme and the first pair. The pairs are joined by commas
  // alone, with none after the last.
  EXPECT_EQ(std::count(header.begin(), header.end(), ' '), 1);
  EXPECT_FALSE(header.ends_with(","));
}

TEST(Signing, TheSecretChangesTheSignatureButNeverAppearsInTheHeader) {
  ZarvexAPI api = signer();
  const std::string first = api.GetAuthHeaderSignature("{}", "POST", "/v3/events", "");
  // Id, timestamp and request stay the same, so the key is the only reason for the second header
  // to differ.
  api.clientSecret = "another-vector-key";
  const std::string second = api.GetAuthHeaderSignature("{}", "POST", "/v3/events", "");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.find(kVectorKey), std::string::npos);
  EXPECT_EQ(second.find("another-vector-key"), std::string::npos);
}

// Counts from the Unix epoch, so tests can write their times as plain numbers.
UtcClock::TimePoint at(std::int64_t milliseconds) {
  return UtcClock::TimePoint(std::chrono::milliseconds(milliseconds));
}

TEST(Signing, TimestampIsWholeUtcSecondsWithTheFractionDropped) {
  // The clock stands one millisecond before the next second. Rounding would give 1552000001; the
  // expected value shows that the fraction is cut off.
  UtcClock::Override clock([] { return at(1552000000999); });
  EXPECT_EQ(ZarvexAPI::GetTimestamp(), 1552000000);
  ZarvexAPI api;
  api.SetTimeStamp();
  EXPECT_EQ(api.currentTimestamp, 1552000000);
}

// milliseconds counts from the Unix epoch and text is the same moment in UTC.
struct DateCase {
  std::int64_t milliseconds;
  const char* text;
};

class W3CDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(W3CDates, HaveThreeDigitsOfMillisecondsAndEndInZ) {
  // Copies the number into the function, which then works without the parameter for as long as the
  // override lives.
  UtcClock::Override clock([ms = GetParam().milliseconds] { return at(ms); });
  EXPECT_EQ(ZarvexAPI::GetFormattedW3CDate(), GetParam().text);
}

// The first case needs leading zeros in nearly every field, with 41 ms written as .041. The second
// is the epoch itself, and the third is the last second of a leap day with 5 ms written as .005.
INSTANTIATE_TEST_SUITE_P(Clock, W3CDates,
                         ::testing::Values(DateCase{1551949502041, "2019-03-07T09:05:02.041Z"},
                                           DateCase{0, "1970-01-01T00:00:00.000Z"},
                                           DateCase{1709251199005, "2024-02-29T23:59:59.005Z"}));

TEST(DebugLines, HaveTheClassNameAndTheResponseLines) {
  engine::LogCapture log;
  ZarvexAPI api;
  ZarvexAPIDebug::LogMessage(api, "Init");
  bindings::HttpResponse response;
  response.statusCode = 404;
  response.statusText = "Not Found";
  response.body = "{\"status\":\"error\"}";
  ZarvexAPIDebug::DebugHTTPResponse(response, "/v3/_ping");
  ZarvexAPIDebug::DebugHTTPException({bindings::HttpFailureKind::Connect, "Connection refused"},
                                     "/v3/_ping");
  // One message, three lines for the response and one for the exception make five, in the order of
  // the calls. The exception is logged at Info as well, so a failed connection does not add to the
  // error counts that other tests check.
  EXPECT_THAT(log.lines(engine::LogLevel::Info),
              ::testing::ElementsAre("ZarvexAPI:Init", "ZarvexAPI:/v3/_ping:Message:Not Found",
                                     "ZarvexAPI:/v3/_ping:Status Code:404",
                                     "ZarvexAPI:/v3/_ping:Downloaded Data:{\"status\":\"error\"}",
                                     "ZarvexAPI:Error processing /v3/_ping:Connection refused"));
}

TEST(DebugLines, AreAllSilentWhenDebugIsOff) {
  engine::LogCapture log;
  // DEBUG is shared by the whole process, so it is switched back on before the check; tests that
  // run later in this process expect the lines.
  ZarvexAPIDebug::DEBUG = false;
  ZarvexAPI api;
  ZarvexAPIDebug::LogMessage(api, "Init");
  ZarvexAPIDebug::DebugHTTPResponse(bindings::HttpResponse{}, "/v3/_ping");
  ZarvexAPIDebug::DebugHTTPException({}, "/v3/_ping");
  ZarvexAPIDebug::DEBUG = true;
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
