#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

// Also the text searched for in the log and the database files, so it must not occur there for
// another reason.
constexpr const char* kPassword = "correct-horse-battery";

class UsersTest : public ServiceFixture {
 protected:
  Json post(const std::string& path, const std::string& body) {
    return envelope({.verb = "POST", .path = path, .body = body});
  }

  // The names argument is pasted in as raw JSON and must start with a comma: ,"firstname":"Ann"
  // gives {"email":"...","firstname":"Ann"}. Nothing is escaped here or in the two builders below,
  // so a quote or backslash in an argument would break the body.
  static std::string signUpBody(const std::string& email, const std::string& names = "") {
    return R"({"email":")" + email + "\"" + names + "}";
  }

  static std::string confirmBody(const std::string& email, const std::string& code) {
    return R"({"email":")" + email + R"(","code":")" + code + "\"}";
  }

  static std::string signInBody(const std::string& email, const std::string& password,
                                const std::string& token) {
    return R"({"email":")" + email + R"(","password":")" + password + R"(","deviceToken":")" +
           token + "\"}";
  }

  // A confirmed account with kPassword; its GUID.
  std::string makeAccount(const std::string& email, const std::string& names = "") {
    Json signUp = post("/v3/users/signup", signUpBody(email, names));
    // EXPECT is used in this helper because the ASSERT macros return without a value, which a
    // function returning a string cannot do. A failed step is therefore reported and the next ones
    // still run.
    EXPECT_TRUE(succeeded(signUp)) << signUp.dump();
    // Holds the code of the latest sign-up, so it has to be read before another address signs up.
    auto code = service_->lastConfirmationCode();
    EXPECT_TRUE(code);
    Json confirmed = post("/v3/users/signup/confirm", confirmBody(email, code.value_or("")));
    EXPECT_TRUE(succeeded(confirmed)) << confirmed.dump();
    std::string guid = signUp["data"].value("userGuid", "");
    Json set = post("/v3/users/" + guid + "/setPassword",
                    std::string(R"({"password":")") + kPassword + "\"}");
    EXPECT_TRUE(succeeded(set)) << set.dump();
    return guid;
  }

  // Reads the whole file as bytes. A file that cannot be opened gives an empty text.
  std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_P(UsersTest, SignUpConfirmSetPasswordAndSignInOnTheDevice) {
  Device device = registerDevice();
  engine::LogCapture capture;

  Json signUp = post("/v3/users/signup", signUpBody("ann.lee@example.com",
                                                    R"(,"firstname":"Ann","lastname":"Lee")"));
  ASSERT_TRUE(succeeded(signUp)) << signUp.dump();
  std::string guid = signUp["data"].value("userGuid", "");
  auto code = service_->lastConfirmationCode();
  ASSERT_TRUE(code);
  EXPECT_EQ(code->size(), 6u);
  EXPECT_TRUE(capture.contains("service: confirmation code for user " + guid + ": " + *code));
  EXPECT_EQ(service_->users(), 1u);

  std::string wrongCode = *code == "000000" ? "111111" : "000000";
  EXPECT_EQ(message(post("/v3/users/signup/confirm",
                         confirmBody("ann.lee@example.com", wrongCode))),
            "InvalidConfirmationCode");
  EXPECT_EQ(message(post("/v3/users/" + guid + "/setPassword", R"({"password":"secret123"})")),
            "UserNotConfirmed");

  auto confirmed = send({.verb = "POST",
                         .path = "/v3/users/signup/confirm",
                         .body = confirmBody("Ann.Lee@example.com", *code)});
  EXPECT_EQ(confirmed.statusCode, 200);
  EXPECT_EQ(confirmed.header("location").value_or(""),
            address_.url + "/v3/users/" + guid + "/setPassword");

  std::string setBody = std::string(R"({"password":")") + kPassword + "\"}";
  EXPECT_TRUE(succeeded(post("/v3/users/" + guid + "/setPassword", setBody)));
  // Set once: a known GUID alone never changes an account's password.
  EXPECT_EQ(message(post("/v3/users/" + guid + "/setPassword", R"({"password":"other-pass"})")),
            "PasswordAlreadySet");

  Json signIn = post("/v3/users/signin/device",
                     signInBody("ann.lee@example.com", kPassword, device.deviceToken));
  ASSERT_TRUE(succeeded(signIn)) << signIn.dump();
  EXPECT_EQ(signIn["data"]["userGuid"], guid);

  // The device asks about its own user and now sees the account.
  Json info = envelope({.path = "/v3/users/" + device.userGuid});
  ASSERT_TRUE(succeeded(info));
  EXPECT_EQ(info["data"]["percentFillProfile"], 100);
  EXPECT_EQ(info["data"]["profile"]["firstname"], "Ann");
  EXPECT_EQ(info["data"]["profile"]["lastname"], "Lee");

  // Neither the log nor the database ever holds the password.
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(kPassword), std::string::npos);
  service_->stop();
  for (const char* file : {"service.db", "service.db-wal"}) {
    EXPECT_EQ(fileText(folder_.path() / file).find(kPassword), std::string::npos) << file;
  }
}

TEST_P(UsersTest, SignInFailuresAnswerTheMenusCodes) {
  Device device = registerDevice();
  makeAccount("ann@example.com");
  ASSERT_TRUE(succeeded(post("/v3/users/signup", signUpBody("pending@example.com"))));
  const std::string token = device.deviceToken;
  const std::string unknownToken(64, 'a');
  struct Case {
    const char* name;
    std::string body;
    const char* expected;
  } cases[] = {
      {"the right password", signInBody("ann@example.com", kPassword, token), ""},
      {"not JSON", "email=ann@example.com", "InvalidJsonData"},
      {"no device token", R"({"email":"ann@example.com","password":"secret123"})",
       "InvalidJsonData"},
      {"a number for a password", R"({"email":"ann@example.com","password":123456,)"
                                  R"("deviceToken":")" + token + "\"}",
       "InvalidJsonData"},
      {"an e-mail without at sign", signInBody("ann.example.com", kPassword, token),
       "InvalidFormatEmail"},
      {"a five-character password", signInBody("ann@example.com", "12345", token),
       "InvalidFormatPassword"},
      {"an empty device token", signInBody("ann@example.com", kPassword, ""),
       "InvalidDeviceToken"},
      {"a token of no device", signInBody("ann@example.com", kPassword, unknownToken),
       "DeviceNotFound"},
      {"an unknown e-mail", signInBody("bob@example.com", kPassword, token),
       "UserOrPasswordNotFound"},
      {"a wrong password", signInBody("ann@example.com", "wrong-password", token),
       "UserOrPasswordNotFound"},
      {"an account not confirmed", signInBody("pending@example.com", kPassword, token),
       "UserNotConfirmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = post("/v3/users/signin/device", c.body);
    if (*c.expected == '\0') {
      EXPECT_TRUE(succeeded(answer)) << answer.dump();
    } else {
      EXPECT_EQ(answer.dump(),
                std::string(R"({"status":"error","message":")") + c.expected + "\"}");
    }
  }
}

TEST_P(UsersTest, ProfileFillFollowsTheFieldsGiven) {
  struct Case {
    const char* email;
    const char* names;
    int percent;
  } cases[] = {
      {"only@example.com", "", 33},
      {"first@example.com", R"(,"firstname":"Ann")", 66},
      {"both@example.com", R"(,"firstname":"Ann","lastname":"Lee")", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    Device device = registerDevice();
    makeAccount(c.email, c.names);
    ASSERT_TRUE(succeeded(
        post("/v3/users/signin/device", signInBody(c.email, kPassword, device.deviceToken))));
    Json info = envelope({.path = "/v3/users/" + device.userGuid});
    ASSERT_TRUE(succeeded(info)) << info.dump();
    EXPECT_EQ(info["data"]["percentFillProfile"], c.percent);
    EXPECT_TRUE(info["data"]["profile"].is_object());
  }
  EXPECT_EQ(message(envelope({.path = "/v3/users/00000000-0000-4000-8000-000000000000"})),
            "UserNotFound");
}

TEST_P(UsersTest, AConfirmationCodeEndsAfterFiveMissesOrADay) {
  ASSERT_TRUE(succeeded(post("/v3/users/signup", signUpBody("guess@example.com"))));
  std::string code = service_->lastConfirmationCode().value_or("");
  std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(message(post("/v3/users/signup/confirm", confirmBody("guess@example.com", wrong))),
              "InvalidConfirmationCode");
  }
  EXPECT_EQ(message(post("/v3/users/signup/confirm", confirmBody("guess@example.com", code))),
            "ConfirmationCodeExpired");

  ASSERT_TRUE(succeeded(post("/v3/users/signup", signUpBody("late@example.com"))));
  code = service_->lastConfirmationCode().value_or("");
  clock_ += 24 * 60 * 60 + 1;
  EXPECT_EQ(message(post("/v3/users/signup/confirm", confirmBody("late@example.com", code))),
            "ConfirmationCodeExpired");
  // Signing up again sends a fresh code that works.
  ASSERT_TRUE(succeeded(post("/v3/users/signup", signUpBody("late@example.com"))));
  code = service_->lastConfirmationCode().value_or("");
  EXPECT_TRUE(succeeded(post("/v3/users/signup/confirm", confirmBody("late@example.com", code))));
  EXPECT_EQ(service_->users(), 2u);
}

TEST_P(UsersTest, SignUpRefusesBadAddressesAndTakenOnes) {
  makeAccount("ann@example.com");
  EXPECT_EQ(message(post("/v3/users/signup", signUpBody("ANN@example.com"))),
            "UserAlreadyExists");
  EXPECT_EQ(message(post("/v3/users/signup", signUpBody("no-domain@"))), "InvalidFormatEmail");
  EXPECT_EQ(message(post("/v3/users/signup", R"({"mail":"ann@example.com"})")),
            "InvalidJsonData");
  EXPECT_EQ(service_->users(), 1u);
}

ZARVEX_ON_EVERY_STORE(UsersTest);

}  // namespace
}  // namespace service_test
