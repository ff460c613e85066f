#include <gtest/gtest.h>

#include "tests/service/service_fixture.h"

namespace service_test {
namespace {

using TranslationsTest = ServiceFixture;

// Keys come in the order the object yields them, so comparing two results with == also compares
// the order. Nested keys are not collected.
std::vector<std::string> keysOf(const Json& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table.items()) keys.push_back(key);
  return keys;
}

TEST_P(TranslationsTest, GermanTextsAreServedInTheEnvelope) {
  auto response = send({.path = "/v3/translations/menu", .query = "language=German"});
  EXPECT_EQ(response.statusCode, 200);
  auto answer = bindings::json::parse(response.body);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["status"], "success");
  EXPECT_EQ((*answer)["data"]["menu_tab_settings"], "Einstellungen");
  EXPECT_EQ((*answer)["data"]["fail_message_user_UserOrPasswordNotFound"],
            "E-Mail-Adresse oder Passwort ist falsch.");
  // Line breaks travel as the two characters backslash and n, for the client to turn.
  EXPECT_NE(response.body.find(R"(nicht erreichbar.\\nBitte)"), std::string::npos);
}

TEST_P(TranslationsTest, EveryLanguageHasTheKeysOfEnglishInTheSameOrder) {
  Json english = envelope({.path = "/v3/translations/menu", .query = "language=English"});
  ASSERT_TRUE(succeeded(english));
  std::vector<std::string> keys = keysOf(english["data"]);
  // The sign-in failure texts of the menu, and its fallback for any other failure.
  for (const char* key :
       {"fail_message_user_UserOrPasswordNotFound", "fail_message_user_UserNotConfirmed",
        "fail_message_sys_DatabaseError", "fail_message_sys_DeviceNotFound",
        "fail_message_sys_InvalidFormatPassword", "fail_message_sys_InvalidDeviceToken",
        "fail_message_sys_InvalidJsonData", "fail_message_sys_InvalidFormatEmail",
        "start_error_http"}) {
    EXPECT_TRUE(english["data"].contains(key)) << key;
  }
  for (const char* language : {"German", "Russian"}) {
    SCOPED_TRACE(language);
    Json table = envelope({.path = "/v3/translations/menu",
                           .query = std::string("language=") + language});
    ASSERT_TRUE(succeeded(table));
    EXPECT_EQ(keysOf(table["data"]), keys);
    EXPECT_NE(table["data"]["login_title"], english["data"]["login_title"]);
  }
}

TEST_P(TranslationsTest, LanguagesWithoutATableAreRefused) {
  EXPECT_EQ(message(envelope({.path = "/v3/translations/menu", .query = "language=Klingon"})),
            "LanguageNotSupported");
  EXPECT_EQ(message(envelope({.path = "/v3/translations/menu", .query = "language=english"})),
            "LanguageNotSupported");
  EXPECT_EQ(message(envelope({.path = "/v3/translations/menu"})), "InvalidLanguage");
}

TEST_P(TranslationsTest, BannersAreListedPerPlace) {
  ASSERT_TRUE(service_->addBanner(2, {"Cabin tour", "https://cdn.example/cabin.png",
                                      "https://example/cabin"}));
  Json answer = envelope({.path = "/v3/banners/2",
                          .query = "language=English&installationGuid=abc"});
  ASSERT_TRUE(succeeded(answer)) << answer.dump();
  EXPECT_EQ(answer["data"].dump(),
            R"({"place":2,"banners":[{"title":"Cabin tour",)"
            R"("imageUrl":"https://cdn.example/cabin.png","link":"https://example/cabin"}]})");
  answer = envelope({.path = "/v3/banners/3", .query = "language=English&installationGuid=abc"});
  EXPECT_EQ(answer["data"]["banners"].size(), 0u);
}

ZARVEX_ON_EVERY_STORE(TranslationsTest);

}  // namespace
}  // namespace service_test
