// Account: the e-mail check of the sign-in form, the sign-in and its profile step, the user
// information and the stored user name, and the registration requests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/localization_controller.h"
#include "platform/zarvex_utils.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

// An address and the verdict expected of it; the name becomes part of the test's name.
struct EmailCase {
  const char* name;
  const char* email;
  bool valid;
};

class Emails : public ::testing::TestWithParam<EmailCase> {};

TEST_P(Emails, AreJudgedByTheirShape) {
  EXPECT_EQ(ZarvexUtils::IsValidEmail(GetParam().email), GetParam().valid) << GetParam().email;
}

// The cases stand in pairs on either side of a limit. A local part of one character must be a
// letter; the last label has 2 to 24 characters; four numbers pass as a domain up to 255 each; and
// one line break at the end is tolerated, but not two. The escaped bytes are UTF-8: a precomposed
// letter, a letter with a combining accent and a superscript two, while the byte FF cannot occur
// in UTF-8 at all.
INSTANTIATE_TEST_SUITE_P(
    SignInForm, Emails,
    ::testing::Values(
        EmailCase{"TwoLetterLocalPartTwoLabels", "ab@mail.example", true},
        EmailCase{"OneLetterLocalPart", "a@mail.example", true},
        EmailCase{"OneDigitLocalPart", "1@mail.example", false},
        EmailCase{"DottedLocalPart", "first.last@mail.example", true},
        EmailCase{"DomainWithoutDot", "ab@localhost", false},
        EmailCase{"FirstLabelOfOneCharacter", "ab@m.example", false},
        EmailCase{"LastLabelOfOneCharacter", "ab@mail.e", false},
        EmailCase{"LastLabelOfTwoLetters", "ab@mail.de", true},
        EmailCase{"LastLabelOf24Characters", "ab@mail.abcdefghijklmnopqrstuvwx", true},
        EmailCase{"LastLabelOf25Characters", "ab@mail.abcdefghijklmnopqrstuvwxy", false},
        EmailCase{"AddressOfFourNumbers", "ab@10.0.255.7", true},
        EmailCase{"AddressWithANumberAbove255", "ab@10.0.256.7", false},
        EmailCase{"OneFinalLineBreak", "ab@mail.example\n", true},
        EmailCase{"TwoFinalLineBreaks", "ab@mail.example\n\n", false},
        EmailCase{"UnicodeLetters", "j\xC3\xBCrgen@mail.example", true},
        EmailCase{"CombiningMark", "e\xCC\x81t\xC3\xA9@mail.example", true},
        EmailCase{"SuperscriptIsNotAWordCharacter", "a\xC2\xB2@mail.example", false},
        EmailCase{"UpperCaseLastLabel", "ab@mail.EXAMPLE", true},
        EmailCase{"InvalidUtf8", "a\xFF@mail.example", false}, EmailCase{"Empty", "", false},
        EmailCase{"NoAt", "ab.mail.example", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing value is refused like an empty one, without an exception.
TEST(Emails, NoValueIsNotAnAddress) { EXPECT_FALSE(ZarvexUtils::IsValidEmail(std::nullopt)); }

// A sign-in answer with no user data in it; the profile has to come from a request of its own.
constexpr const char* kSignedIn = R"({"status":"success","data":{}})";

class AccountTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    // The ping answer is in place before the client connects, so that it is there for the start
    // scene.
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
    connect(server.baseUrl(), server.caFile());
    openStartScene();
    // Waits until the start scene has made its ads call and the texts are loaded, so start-up work
    // does not run into the test.
    ASSERT_TRUE(runUntil([&] {
      return scene.adsCalls > 0 && !api->_localizationController->_localizationText.empty();
    }));
    // The user id becomes part of the profile path, /v3/users/user-7, and the token goes into the
    // body of the sign-in.
    ZarvexAPI::UserGuid = "user-7";
    ZarvexAPI::DeviceToken = "dev-7";
    // The log and the recorded requests are emptied last, so the tests count only what they cause
    // themselves.
    log_.clear();
    server.clearRequests();
  }
  // Wraps the data in the service's success envelope. The data is pasted in as it is, so it must
  // be valid JSON.
  void profileAnswers(const std::string& data) {
    server.answer("/v3/users/user-7", {200, R"({"status":"success","data":)" + data + "}", {}});
  }

  // Callbacks are counted and not just flagged, so a second call would show.
  struct Signin {
    int successes = 0;
    int failures = 0;
    std::string message;
    std::optional<bindings::HttpFailure> failure;
  };
  // The callbacks write to the outcome by reference, so it has to outlive the routine.
  void signIn(Signin& outcome) {
    api->startRoutine(api->SigninDevice(
        "ann@mail.example", "secret-pass", [&outcome] { ++outcome.successes; },
        [&outcome](const std::string& message, const std::optional<bindings::HttpFailure>& ex) {
          ++outcome.failures;
          outcome.message = message;
          outcome.failure = ex;
        }));
  }

  ScriptedServer server;
};

TEST_F(AccountTest, ASuccessfulSignInFetchesTheProfileOnceThenSucceeds) {
  server.answer("/v3/users/signin/device", {200, kSignedIn, {}});
  profileAnswers(R"({"percentFillProfile":100,"profile":{"firstname":"Ann","lastname":"Lee"}})");
  Signin outcome;
  signIn(outcome);
  ASSERT_TRUE(runUntil([&] { return outcome.successes > 0; }));
  EXPECT_EQ(server.requestsTo("/v3/users/user-7").size(), 1u);
  // The whole body is compared, so the order of its fields counts as well.
  EXPECT_EQ(server.requestsTo("/v3/users/signin/device").at(0).body,
            R"({"email":"ann@mail.example","password":"secret-pass","deviceToken":"dev-7"})");
  EXPECT_EQ(api->UserName(), "Ann Lee");
  EXPECT_EQ(world->prefs()->getString("UserName"), "Ann Lee");
  // The answer gives 100 percent, which is what makes the profile count as full.
  EXPECT_TRUE(api->FullProfile());
  EXPECT_TRUE(log_.contains("ZarvexAPI:UserInfoRequest: Success"));
  EXPECT_TRUE(log_.contains("ZarvexAPI:SigninDevice: Success"));
  // The password is sent in the request body but must not turn up in any line of the log.
  for (const std::string& line : log_.lines())
    EXPECT_EQ(line.find("secret-pass"), std::string::npos) << line;
}

TEST_F(AccountTest, AFailingProfileStepStillReportsTheSignInAsSuccess) {
  server.answer("/v3/users/signin/device", {200, kSignedIn, {}});
  // The sign-in itself is accepted and just the profile request fails, which must not undo the
  // sign-in or call the failure callback.
  server.answer("/v3/users/user-7", {500, R"({"status":"error","message":"DatabaseError"})", {}});
  Signin outcome;
  signIn(outcome);
  ASSERT_TRUE(runUntil([&] { return outcome.successes > 0; }));
  EXPECT_EQ(outcome.failures, 0);
  EXPECT_TRUE(log_.contains("ZarvexAPI:UserInfoRequest: Failed"));
  // With no profile read, no name is set.
  EXPECT_EQ(api->UserName(), "");
}

TEST_F(AccountTest, AServiceFailureReachesTheFormWithItsMessageAndNoFailureObject) {
  server.answer("/v3/users/signin/device",
                {401, R"({"status":"error","message":"UserNotConfirmed"})", {}});
  Signin outcome;
  signIn(outcome);
  ASSERT_TRUE(runUntil([&] { return outcome.failures > 0; }));
  EXPECT_EQ(outcome.message, "UserNotConfirmed");
  // An empty failure object tells the form that the service answered and refused; a transport
  // failure brings the object and an empty message instead.
  EXPECT_FALSE(outcome.failure);
  // The profile is asked for after an accepted sign-in, so a refused one sends no second request.
  EXPECT_TRUE(server.requestsTo("/v3/users/user-7").empty());
}

TEST_F(AccountTest, ATransportFailureReachesTheFormWithTheFailureObject) {
  // The first connection is let go before the client is pointed at the dead port. That port object
  // stays in scope until the routine has reported.
  connection.reset();
  DeadPort refused(false);
  connect(refused.baseUrl());
  Signin outcome;
  signIn(outcome);
  ASSERT_TRUE(runUntil([&] { return outcome.failures > 0; }));
  EXPECT_EQ(outcome.message, "");
  ASSERT_TRUE(outcome.failure);
  EXPECT_FALSE(outcome.failure->message.empty());
}

struct ProfileCase {
  const char* name;
  const char* data;
  // Whether the success callback runs. If not, one error is logged and neither callback is called.
  bool succeeds;
  const char* userName;  // after the request; the stored name was "Old Name"
  int percent;
};

class Profiles : public AccountTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(Profiles, SetTheUserNameOrEndWithAnErrorLeavingItAsItWas) {
  const ProfileCase& c = GetParam();
  // A name stored beforehand shows whether a bad answer overwrites it.
  ASSERT_TRUE(world->prefs()->setString("UserName", "Old Name"));
  profileAnswers(c.data);
  int successes = 0;
  int failures = 0;
  api->startRoutine(api->UserInfoRequest([&] { ++successes; }, [&] { ++failures; }));
  // Waits for the request and not for a callback, since the failing cases call none. The extra
  // frames then give the answer time to be handled.
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/users/user-7").empty(); }));
  runFrames(20);
  EXPECT_EQ(successes, c.succeeds ? 1 : 0);
  // Holds for the failing cases too: a malformed answer ends the routine with a logged error, not
  // through the failure callback.
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), c.succeeds ? 0u : 1u);
  EXPECT_EQ(api->UserName(), c.userName);
  // An answer whose profile part is bad reports 0 even if its percentage, such as 50, was good.
  EXPECT_EQ(api->PercentFillProfile(), c.percent);
}

// The name is the first name, a space and the last name, with a missing or null part left empty,
// hence "Ann " and a lone space. The percentage may be a whole number or text holding one, and
// empty text or null counts as 0. A missing percentage, "12a", 12.5, a missing or null profile and
// a name that is not text each end the request.
INSTANTIATE_TEST_SUITE_P(
    UserInfo, Profiles,
    ::testing::Values(
        ProfileCase{"BothNames",
                    R"({"percentFillProfile":60,"profile":{"firstname":"Ann","lastname":"Lee"}})",
                    true, "Ann Lee", 60},
        ProfileCase{"OnlyFirstName", R"({"percentFillProfile":"85","profile":{"firstname":"Ann"}})",
                    true, "Ann ", 85},
        ProfileCase{"NoNames", R"({"percentFillProfile":"","profile":{}})", true, " ", 0},
        ProfileCase{"NullNames",
                    R"({"percentFillProfile":null,"profile":{"firstname":null,"lastname":"Lee"}})",
                    true, " Lee", 0},
        ProfileCase{"NoPercent", R"({"profile":{"firstname":"Ann"}})", false, "Old Name", 0},
        ProfileCase{"PercentNotDecimal", R"({"percentFillProfile":"12a","profile":{}})", false,
                    "Old Name", 0},
        ProfileCase{"PercentFraction", R"({"percentFillProfile":12.5,"profile":{}})", false,
                    "Old Name", 0},
        ProfileCase{"NullProfile", R"({"percentFillProfile":50,"profile":null})", false, "Old Name",
                    0},
        ProfileCase{"NoProfile", R"({"percentFillProfile":50})", false, "Old Name", 0},
        ProfileCase{"NameOfAnotherType", R"({"percentFillProfile":50,"profile":{"firstname":7}})",
                    false, "Old Name", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountTest, RegistrationRequestsOnlyWriteTheirAnswersToTheDebugLog) {
  // This answer carries a Location header, whose value must appear in the log below.
  server.answer("/v3/users/signup/confirm",
                {200, R"({"status":"success"})", {{"Location", "https://x.invalid/v3/users/u1"}}});
  api->startRoutine(api->RegisterUser("ann@mail.example"));
  api->startRoutine(api->RegisterUserConfirm("ann@mail.example", "123456"));
  api->startRoutine(api->UserSetPassword("u1", "new-pass-1"));
  // The three routines run side by side, so the test waits for the number of requests and then
  // looks each one up by its path.
  ASSERT_TRUE(runUntil([&] { return server.requests().size() >= 3; }));
  runFrames(10);
  EXPECT_EQ(server.requestsTo("/v3/users/signup").at(0).body, R"({"email":"ann@mail.example"})");
  EXPECT_EQ(server.requestsTo("/v3/users/signup/confirm").at(0).body,
            R"({"email":"ann@mail.example","code":"123456"})");
  // The user id goes into the path and the password alone into the body.
  EXPECT_EQ(server.requestsTo("/v3/users/u1/setPassword").at(0).body,
            R"({"password":"new-pass-1"})");
  for (const char* line :
       {"ZarvexAPI:RegisterUser", "ZarvexAPI:RegisterUserConfirm", "ZarvexAPI:UserSetPassword",
        "ZarvexAPI:https://x.invalid/v3/users/u1", "ZarvexAPI:/v3/users/signup:Status Code:200"})
    EXPECT_TRUE(log_.contains(line)) << line;
}

}  // namespace
}  // namespace platform_test
