// The common shape of every request: what is sent and signed, and how each kind of outcome is
// read, shown on the requests that keep the common envelope rules.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/localization_controller.h"
#include "platform/utc_clock.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

// Tests that talk to the scripted server call start() first. Those about a missing or dead
// connection skip it and open the start scene themselves.
class RequestTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    // The start-up needs a successful ping before it gets to the ads call that start() waits for.
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
  }
  // The body cap goes to the connection. The default of 8 MiB is out of the way of these tests;
  // the envelope cases lower it to 4096 bytes.
  void start(std::size_t maxBodyBytes = 8 * 1024 * 1024) {
    connect(server.baseUrl(), server.caFile(), std::chrono::milliseconds(5000), maxBodyBytes);
    openStartScene();
    // Let the start-up's own requests (ping, English texts) settle first.
    ASSERT_TRUE(runUntil([&] {
      return scene.adsCalls > 0 && !api->_localizationController->_localizationText.empty();
    }));
    // From here on the log and the request list hold only what the test causes, so exact counts of
    // error lines and requests are possible.
    log_.clear();
    server.clearRequests();
  }

  ScriptedServer server;
};

// Counters rather than flags, so that a callback called twice does not pass for one call.
struct Outcome {
  int successes = 0;
  int failures = 0;
  std::string answer;
};

// The callback counts and the number of Error lines are compared exactly. An empty debugLine means
// that no line is looked for; it must not be null, because its first character is read.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  int successes;
  int failures;
  std::size_t errors;
  const char* debugLine;
};

class Answers : public RequestTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, EndInOneCallbackOrInOneErrorLine) {
  const AnswerCase& c = GetParam();
  start(4096);
  // Set after start(), because the start-up asks the same path for its English texts.
  server.answer("/v3/translations/menu", {c.status, c.body, {}});
  Outcome outcome;
  api->startRoutine(api->GetLocalization(
      "German",
      [&](const std::string& answer) {
        ++outcome.successes;
        outcome.answer = answer;
      },
      [&] { ++outcome.failures; }));
  // Some cases end without a callback, so the wait is for the request to reach the server. The 20
  // frames after it leave time for the answer to be read, and for a wrong second callback to show
  // up.
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/translations/menu").empty(); }));
  runFrames(20);
  EXPECT_EQ(outcome.successes, c.successes);
  EXPECT_EQ(outcome.failures, c.failures);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), c.errors);
  if (c.successes) {
    EXPECT_EQ(outcome.answer, c.body);  // the whole envelope, not only "data"
  }
  if (*c.debugLine) {
    EXPECT_TRUE(log_.contains(c.debugLine));
  }
  // The status code is not looked at: only the envelope decides.
  EXPECT_TRUE(
      log_.contains("ZarvexAPI:/v3/translations/menu:Status Code:" + std::to_string(c.status)) ||
      c.body.size() > 4096);
}

// A "success" status calls the success callback even under HTTP 500. An "error" status with a text
// message calls the failure callback and logs that message, while a null message ends quietly with
// neither callback nor error line. A missing or wrongly typed field, or a body that is not JSON,
// gives one Error line and no callback. The last body is 36 bytes of envelope around 5000 letters,
// 5036 in all, and so over the cap of 4096.
INSTANTIATE_TEST_SUITE_P(
    Envelope, Answers,
    ::testing::Values(
        AnswerCase{"Success", 200, R"({"status":"success","data":{"a":"b"}})", 1, 0, 0, ""},
        AnswerCase{"SuccessUnder500", 500, R"({"status":"success","data":{}})", 1, 0, 0, ""},
        AnswerCase{"FailureWithMessage", 401, R"({"status":"error","message":"InvalidSign"})", 0, 1,
                   0, "ZarvexAPI:InvalidSign"},
        AnswerCase{"NullMessage", 400, R"({"status":"error","message":null})", 0, 0, 0, ""},
        AnswerCase{"NoMessage", 400, R"({"status":"error"})", 0, 0, 1, ""},
        AnswerCase{"MessageOfAnotherType", 400, R"({"status":"error","message":7})", 0, 0, 1, ""},
        AnswerCase{"NotJson", 200, "Service Unavailable", 0, 0, 1, ""},
        AnswerCase{"NoStatus", 200, R"({"data":{}})", 0, 0, 1, ""},
        AnswerCase{"StatusOfAnotherType", 200, R"({"status":true})", 0, 0, 1, ""},
        AnswerCase{"OverTheBodyCap", 200,
                   R"({"status":"success","data":{"a":")" + std::string(5000, 'x') + R"("}})", 0, 0,
                   1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RequestTest, ATransportFailureCallsTheFailureCallbackWithTheDebugLine) {
  DeadPort refused(false);
  // start() is not used here: it waits for a start-up with a working server.
  connect(refused.baseUrl());
  openStartScene();
  Outcome outcome;
  api->startRoutine(api->GetLocalization(
      "German", [&](const std::string&) { ++outcome.successes; }, [&] { ++outcome.failures; }));
  ASSERT_TRUE(runUntil([&] { return outcome.failures > 0; }));
  EXPECT_EQ(outcome.successes, 0);
  // At least one line rather than exactly one, since the start-up asks the same path for its own
  // texts and may fail there too.
  EXPECT_GE(countLines("ZarvexAPI:Error processing /v3/translations/menu:"), 1u);
}

TEST_F(RequestTest, WithoutAServiceConnectionARequestIsATransportFailure) {
  openStartScene();
  Outcome outcome;
  api->startRoutine(api->GetLocalization(
      "German", [&](const std::string&) { ++outcome.successes; }, [&] { ++outcome.failures; }));
  // Nothing goes over the network, so ten frames are enough for the failure to arrive.
  ASSERT_TRUE(runUntil([&] { return outcome.failures > 0; }, 10));
  EXPECT_TRUE(log_.contains(
      "ZarvexAPI:Error processing /v3/translations/menu:no service connection is open"));
}

TEST_F(RequestTest, AConnectionMadeForAnotherWorldLeavesThisWorldsRequestsAlone) {
  start();
  server.answer("/v3/translations/menu", {200, R"({"status":"success","data":{"a":"b"}})", {}});
  // Made after this world's own, so "the newest connection" would be the wrong one.
  engine::World other;
  DeadPort refused(false);
  // Both the world and the address differ from the test's own. A request that picked this
  // connection would end in the failure callback instead of reaching the scripted server.
  ServiceConnection elsewhere(other, refused.baseUrl(), bindings::HttpSettings{});
  EXPECT_EQ(ZarvexAPI::GetServerURL(), server.baseUrl());
  Outcome outcome;
  api->startRoutine(api->GetLocalization(
      "German", [&](const std::string&) { ++outcome.successes; }, [&] { ++outcome.failures; }));
  ASSERT_TRUE(runUntil([&] { return outcome.successes + outcome.failures > 0; }));
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(server.requestsTo("/v3/translations/menu").size(), 1u);
}

TEST_F(RequestTest, ANonAsciiBodyIsHashedAndSentAsTheSameUtf8Bytes) {
  start();
  // The two escaped bytes are the UTF-8 form of one letter, u with diaeresis. The body has to
  // carry them unchanged, neither escaped as JSON nor converted.
  const std::string email = "j\xC3\xBCrgen@example.de";
  api->startRoutine(api->SigninDevice(email, "geheim1", nullptr, nullptr));
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/users/signin/device").empty(); }));
  const RecordedRequest r = server.requestsTo("/v3/users/signin/device").at(0);
  EXPECT_EQ(r.method, "POST");
  // No installation was made here, so the token is sent as an empty text and the field is not left
  // out.
  EXPECT_EQ(r.body, "{\"email\":\"" + email + "\",\"password\":\"geheim1\",\"deviceToken\":\"\"}");
  // The expected header is computed from the body as received and from the timestamp found in the
  // header itself, so the check does not depend on when the request was signed.
  EXPECT_EQ(r.header("Authorization"),
            expectedAuthorization(clientId, secret, "POST", "/v3/users/signin/device", "", r.body,
                                  headerTimestamp(r.header("Authorization"))));
}

TEST_F(RequestTest, TheSignedQueryIsTheTextPutAfterTheQuestionMark) {
  start();
  // Process-wide state, set after start() so that the start-up runs without it.
  ZarvexAPI::InstallationGuid = "inst-42";
  api->startRoutine(api->GetBannerRequest(3, nullptr, nullptr));
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/banners/3").empty(); }));
  const RecordedRequest r = server.requestsTo("/v3/banners/3").at(0);
  EXPECT_EQ(r.target, "/v3/banners/3?language=English&installationGuid=inst-42");
  // The signed query is the part after the question mark, without the mark, in the same order as
  // in the target.
  EXPECT_EQ(r.header("Authorization"),
            expectedAuthorization(clientId, secret, "GET", "/v3/banners/3",
                                  "language=English&installationGuid=inst-42", "",
                                  headerTimestamp(r.header("Authorization"))));
}

TEST_F(RequestTest, EachRequestSignsWithAFreshTimestampOfItsOwn) {
  start();
  std::int64_t seconds = 1700000000;
  // The clock reads the variable by reference, so assigning to it moves the time. The override has
  // to stay in scope while the requests are signed.
  UtcClock::Override clock([&] { return UtcClock::TimePoint(std::chrono::seconds(seconds)); });
  api->startRoutine(api->GetLocalization("German", nullptr, nullptr));
  // No frame runs between the two starts, so the first request must have taken its timestamp
  // already when its routine was started.
  seconds = 1700000042;
  api->startRoutine(api->GetLocalization("Russian", nullptr, nullptr));
  ASSERT_TRUE(runUntil([&] { return server.requestsTo("/v3/translations/menu").size() == 2; }));
  std::vector<std::string> stamps;
  for (const auto& r : server.requestsTo("/v3/translations/menu")) {
    stamps.push_back(headerTimestamp(r.header("Authorization")));
    // Each signature is checked against the stamp in its own header, so a fresh stamp next to a
    // signature made with another one would fail.
    EXPECT_EQ(r.header("Authorization"),
              expectedAuthorization(clientId, secret, "GET", r.path, r.query, "", stamps.back()));
  }
  // The two requests may arrive in either order. Both stamps have ten digits, so sorting them as
  // text also sorts them by time.
  std::sort(stamps.begin(), stamps.end());
  EXPECT_THAT(stamps, ::testing::ElementsAre("1700000000", "1700000042"));
}

}  // namespace
}  // namespace platform_test
