// Localization: loading texts into the table, and where the controller takes them from (the
// service once per language, then the cache; English and the built-in text as fallbacks).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/log.h"
#include "platform/builtin_localization.h"
#include "platform/file_store.h"
#include "platform/localization_controller.h"
#include "platform/zarvex_localization.h"
#include "tests/support/client_fixture.h"
#include "tests/support/scripted_server.h"

namespace platform_test {
namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { ZarvexLocalization::resetProcessState(); }
  void TearDown() override { ZarvexLocalization::resetProcessState(); }
  engine::LogCapture log;
};

struct LineBreakCase {
  const char* name;
  const char* json;  // the JSON string literal of the text
  const char* shown;
};

class LineBreaks : public TableTest, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(LineBreaks, AreMadeFromBackslashNAndFromTheJsonEscape) {
  ZarvexLocalization::SetLanguage(std::string(R"({"status":"success","data":{"k":)") +
                                  GetParam().json + "}}");
  EXPECT_EQ(ZarvexLocalization::Get("k"), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBreaks,
    ::testing::Values(LineBreakCase{"EscapedBackslashN", R"("one\\ntwo")", "one\ntwo"},
                      LineBreakCase{"JsonLineBreak", R"("one\ntwo")", "one\ntwo"},
                      LineBreakCase{"Both", R"("a\\nb\nc")", "a\nb\nc"},
                      LineBreakCase{"LoneBackslash", R"("a\\b")", "a\\b"},
                      LineBreakCase{"TrailingBackslash", R"("a\\")", "a\\"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableTest, ARepeatedLoadReplacesEntriesAndNotifiesAgain) {
  int changed = 0;
  const auto subscription = ZarvexLocalization::LocalizationChanged.connect([&] { ++changed; });
  ZarvexLocalization::SetLanguage(R"({"status":"success","data":{"a":"1","b":"2"}})");
  ZarvexLocalization::SetLanguage(R"({"status":"success","data":{"b":"zwei","c":"3"}})");
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(ZarvexLocalization::Get("a"), "1");
  EXPECT_EQ(ZarvexLocalization::Get("b"), "zwei");
  EXPECT_THAT(ZarvexLocalization::Keys(), ::testing::ElementsAre("a", "b", "c"));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(TableTest, AFailureStatusLoadsNothingButStillNotifies) {
  int changed = 0;
  const auto subscription = ZarvexLocalization::LocalizationChanged.connect([&] { ++changed; });
  ZarvexLocalization::SetLanguage(R"({"status":"error","data":{"a":"1"}})");
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(ZarvexLocalization::Exists("a"));
}

TEST_F(TableTest, UnreadableTextsLoadNothingNotifyNothingAndLogOneError) {
  int changed = 0;
  const auto subscription = ZarvexLocalization::LocalizationChanged.connect([&] { ++changed; });
  for (const char* text : {"not json", R"({"data":{"a":"1"}})", R"({"status":"success"})",
                           R"({"status":"success","data":{"a":"1","b":2}})"}) {
    log.clear();
    ZarvexLocalization::SetLanguage(text);
    EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u) << text;
  }
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(ZarvexLocalization::Keys().empty());
}

TEST_F(TableTest, AnAbsentKeyGivesItselfWithAWarningAndGetAllGivesNothingSilently) {
  EXPECT_EQ(ZarvexLocalization::Get("menu_close"), "menu_close");
  EXPECT_TRUE(log.contains("Localization key not found: 'menu_close'"));
  log.clear();
  EXPECT_FALSE(ZarvexLocalization::GetAll("menu_close"));
  EXPECT_TRUE(log.lines().empty());
}

TEST(BuiltInLocalization, HoldsEveryKeyTheMenuShows) {
  ZarvexLocalization::resetProcessState();
  engine::Resources resources;
  ASSERT_TRUE(registerBuiltInLocalization(
      resources, std::filesystem::path(ZARVEX_SOURCE_DIR) / "content/localization/English.txt"));
  auto text = resources.load<std::string>("Localization/English");
  ASSERT_TRUE(text);
  ZarvexLocalization::SetLanguage(*text);
  for (const char* key :
       {"fail_message_user_UserOrPasswordNotFound", "fail_message_user_UserNotConfirmed",
        "fail_message_sys_DatabaseError", "fail_message_sys_DeviceNotFound",
        "fail_message_sys_InvalidFormatPassword", "fail_message_sys_InvalidDeviceToken",
        "fail_message_sys_InvalidJsonData", "fail_message_sys_InvalidFormatEmail",
        "start_error_http"}) {
    EXPECT_TRUE(ZarvexLocalization::Exists(key)) << key;
  }
  ZarvexLocalization::resetProcessState();
}

constexpr const char* kEnglish = R"({"status":"success","data":{"hello":"Hello"}})";
constexpr const char* kGerman = R"({"status":"success","data":{"hello":"Hallo"}})";

class ControllerTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
    server.answer("/v3/translations/menu", {200, "", {}});
  }
  void run(engine::SystemLanguage language, const std::string& baseUrl, const std::string& caFile) {
    makeWorld(language);
    connect(baseUrl, caFile);
    openStartScene();
  }
  bool loaded() const { return api && !api->_localizationController->_localizationText.empty(); }
  std::vector<std::string> translationQueries() const {
    std::vector<std::string> out;
    for (const auto& r : server.requestsTo("/v3/translations/menu")) out.push_back(r.query);
    return out;
  }
  std::string cached(const std::string& language) const {
    return readWholeFile(dataPath() / "Localization" / (language + ".txt")).value_or("(none)");
  }

  ScriptedServer server;
};

// The scripted server answers by path only, so the language is told apart by the test
// switching the answer as the requests come in.
TEST_F(ControllerTest, AGermanDeviceFetchesEnglishThenGermanOnceAndThenReadsTheCache) {
  server.answer("/v3/translations/menu", {200, kEnglish, {}});
  run(engine::SystemLanguage::German, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/translations/menu").empty(); }));
  server.answer("/v3/translations/menu", {200, kGerman, {}});
  ASSERT_TRUE(runUntil([&] { return loaded(); }));
  EXPECT_THAT(translationQueries(), ::testing::ElementsAre("language=English", "language=German"));
  EXPECT_EQ(cached("English"), std::string("\xEF\xBB\xBF") + kEnglish);
  EXPECT_EQ(cached("German"), std::string("\xEF\xBB\xBF") + kGerman);
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hallo");
  endRun();

  // Second run, no network: the German cache, no request.
  ZarvexLocalization::resetProcessState();
  server.clearRequests();
  DeadPort refused(false);
  run(engine::SystemLanguage::German, refused.baseUrl(), {});
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hallo");
  runFrames(30);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(countLines("ZarvexAPI:Error processing /v3/translations/menu"), 0u);
}

TEST_F(ControllerTest, AnEnglishDeviceSendsOneRequestOnTheFirstRunOnly) {
  server.answer("/v3/translations/menu", {200, kEnglish, {}});
  run(engine::SystemLanguage::English, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return loaded(); }));
  EXPECT_THAT(translationQueries(), ::testing::ElementsAre("language=English"));
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hello");
  endRun();
  server.clearRequests();
  run(engine::SystemLanguage::English, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/_ping").empty(); }));
  EXPECT_TRUE(server.requestsTo("/v3/translations/menu").empty());
}

TEST_F(ControllerTest, WithoutTheServiceOnTheFirstRunTheBuiltInEnglishIsShown) {
  DeadPort refused(false);
  makeWorld(engine::SystemLanguage::Russian);
  world->resources().add<std::string>("Localization/English",
                                      std::make_shared<std::string>(kEnglish));
  connect(refused.baseUrl());
  openStartScene();
  ASSERT_TRUE(runUntil([&] { return loaded(); }));
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hello");
  EXPECT_FALSE(std::filesystem::exists(dataPath() / "Localization" / "English.txt"));
}

TEST_F(ControllerTest, AFailedLanguageFallsBackToTheCachedEnglish) {
  std::filesystem::create_directories(dataPath() / "Localization");
  ASSERT_TRUE(writeFileAtomically(dataPath() / "Localization" / "English.txt",
                                  std::string("\xEF\xBB\xBF") + kEnglish)
                  .empty());
  server.answer("/v3/translations/menu",
                {404, R"({"status":"error","message":"NoSuchLanguage"})", {}});
  run(engine::SystemLanguage::German, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return loaded(); }));
  EXPECT_THAT(translationQueries(), ::testing::ElementsAre("language=German"));
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hello");
  EXPECT_FALSE(std::filesystem::exists(dataPath() / "Localization" / "German.txt"));
}

TEST_F(ControllerTest, WithNoTextAnywhereTheLoadingEndsWithOneError) {
  DeadPort refused(false);
  run(engine::SystemLanguage::English, refused.baseUrl(), {});
  ASSERT_TRUE(runUntil([&] { return log_.contains("Can't find default localization"); }));
  EXPECT_TRUE(ZarvexLocalization::Keys().empty());
}

TEST_F(ControllerTest, AFailureWithoutMessageCachesNothingAndLeavesTheTableEmpty) {
  server.answer("/v3/translations/menu", {500, R"({"status":"error","message":null})", {}});
  run(engine::SystemLanguage::English, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return !server.requestsTo("/v3/translations/menu").empty(); }));
  runFrames(20);
  EXPECT_TRUE(ZarvexLocalization::Keys().empty());
  EXPECT_FALSE(std::filesystem::exists(dataPath() / "Localization" / "English.txt"));
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(ControllerTest, ASecondClientInTheSameRunLoadsAgainWithoutFailing) {
  server.answer("/v3/translations/menu", {200, kEnglish, {}});
  run(engine::SystemLanguage::English, server.baseUrl(), server.caFile());
  ASSERT_TRUE(runUntil([&] { return loaded(); }));
  int changed = 0;
  const auto subscription = ZarvexLocalization::LocalizationChanged.connect([&] { ++changed; });
  world->createObject("again").addComponent<ZarvexAPI>();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(ZarvexLocalization::Get("hello"), "Hello");
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

}  // namespace
}  // namespace platform_test
