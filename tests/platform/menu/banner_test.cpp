// The banner request (GetBannerRequest): a place's banners from the reference service, and the
// answers the client reads as they come: a success without "data" still hands over the whole
// answer, a failure with a message hands over the message, one without hands over nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bindings/json.h"
#include "platform/zarvex_api.h"
#include "tests/platform/menu/support/service_world.h"
#include "tests/support/scripted_server.h"

namespace menu_test {
namespace {

struct Outcome {
  int successes = 0;
  int failures = 0;
  std::optional<bindings::json::Json> answer;
  std::string message;
};

class BannerTest : public ServiceWorldTest {
 protected:
  // A world whose client is made but not started (no start scene), to send one request.
  ZarvexAPI& client(const std::string& baseUrl = {}, const std::string& caFile = {}) {
    makeWorld({}, baseUrl, caFile);
    ZarvexAPI& api = world->createObject("ZarvexAPI").addComponent<ZarvexAPI>();
    api.ClientID = clientId;
    api.clientSecret = secret;
    return api;
  }
  Outcome request(ZarvexAPI& api, int place) {
    Outcome outcome;
    bool done = false;
    api.startRoutine(api.GetBannerRequest(
        place,
        [&](const bindings::json::Json& answer) {
          ++outcome.successes;
          outcome.answer = answer;
          done = true;
        },
        [&](const std::string& message) {
          ++outcome.failures;
          outcome.message = message;
          done = true;
        }));
    runUntil([&] { return done; }, 600);
    return outcome;
  }
};

TEST_F(BannerTest, APlacesBannersComeWithTheWholeAnswer) {
  ASSERT_TRUE(
      service_->addBanner(3, {"Cabin tour", "https://img.example/1.png", "https://x.example"}));
  ZarvexAPI& api = client();
  const Outcome outcome = request(api, 3);
  ASSERT_EQ(outcome.successes, 1);
  ASSERT_TRUE(outcome.answer);
  EXPECT_EQ(bindings::json::dump((*outcome.answer)["status"]), "\"success\"");
  EXPECT_EQ(bindings::json::dump((*outcome.answer)["data"]["banners"][0]["title"]),
            "\"Cabin tour\"");
}

struct AnswerCase {
  const char* name;
  const char* body;
  int successes;
  int failures;
  const char* message;
};

class BannerAnswers : public BannerTest, public ::testing::WithParamInterface<AnswerCase> {
 protected:
  // Goes after the fixture's TearDown has closed the client's connections to it.
  platform_test::ScriptedServer server;
};

TEST_P(BannerAnswers, AreHandedOverAsTheyCome) {
  ASSERT_TRUE(server.ok());
  server.answer("/v3/banners/7", {200, GetParam().body, {}});
  ZarvexAPI& api = client(server.baseUrl(), server.caFile());
  const Outcome outcome = request(api, 7);
  EXPECT_EQ(outcome.successes, GetParam().successes);
  EXPECT_EQ(outcome.failures, GetParam().failures);
  EXPECT_EQ(outcome.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Banner, BannerAnswers,
    ::testing::Values(AnswerCase{"SuccessWithoutData", R"({"status":"success"})", 1, 0, ""},
                      AnswerCase{"FailureWithMessage", R"({"status":"error","message":"NoPlace"})",
                                 0, 1, "NoPlace"},
                      AnswerCase{"FailureWithNullMessage", R"({"status":"error","message":null})",
                                 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace menu_test
