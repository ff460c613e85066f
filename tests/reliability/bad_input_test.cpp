// Bad input the client reads from disk or from the network: a damaged preference database, a
// batch file that is not a batch, a cached localization file that is not a localization text,
// and answers of every request kind that are garbage; and a stored gamepad mapping with garbage
// in it, as the rig loads it. Each is met with the documented default and one clear line, never
// a crash, and never a state that fails again at every start.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <fstream>
#include <ostream>
#include <functional>
#include <optional>
#include <random>

#include "engine/prefs.h"
#include "interaction/interaction_hooks.h"
#include "interaction/zarvex_input.h"
#include "platform/builtin_localization.h"
#include "platform/file_store.h"
#include "platform/http_request_chain.h"
#include "platform/localization_controller.h"
#include "platform/zarvex_localization.h"
#include "platform/zarvex_utils.h"
#include "tests/support/scripted_server.h"
#include "tests/reliability/service_peer.h"
#include "tests/support/vr_test_support.h"
#include "vr/vr_camera.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) { return readWholeFile(file).value_or("<missing>"); }

void writeBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A real store with enough keys to span a few pages, closed again.
void makeStore(const fs::path& file) {
  fs::create_directories(file.parent_path());
  auto opened = engine::Prefs::open(file.string());
  ASSERT_TRUE(opened.ok()) << opened.error;
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(opened.prefs->setString("key" + std::to_string(i), std::string(150, 'v')).ok());
}

struct PrefsDamage {
  const char* name;
  std::function<void(const fs::path& store)> damage;
  friend void PrintTo(const PrefsDamage& c, std::ostream* out) { *out << c.name; }
};

class DamagedPrefs : public platform_test::ClientTest,
                     public ::testing::WithParamInterface<PrefsDamage> {
 protected:
  fs::path store() const { return dataPath() / "prefs.sqlite"; }
};

// The damaged file is kept aside byte for byte, the run starts from the defaults with one
// warning, stores what it sets, and the next run opens that new store without a word.
TEST_P(DamagedPrefs, StartWithDefaultsAndOneWarningAndKeepTheFileAside) {
  makeStore(store());
  GetParam().damage(store());
  // SQLite's checkpoint at close folds the log into the file; a damaged log of its own is not
  // part of these cases.
  fs::remove(store().string() + "-wal");
  fs::remove(store().string() + "-shm");
  const std::string damaged = bytesOf(store());

  makeWorld();
  openStartScene({.events = true, .ads = true, .progress = true});
  scene.onInitializeAds = [this] { api->OnInitializationProgressEvent(1.0f); };
  ASSERT_TRUE(runUntil([&] { return world->activeSceneIndex() == 1; }, 600));
  ASSERT_NE(world->prefs(), nullptr);
  const auto warnings = log_.lines(engine::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("The preference store \"" + store().string() +
                                      "\" is damaged ("))
      << warnings[0];
  EXPECT_TRUE(bytesOf(store().string() + ".damaged") == damaged) << "kept aside as it was";
  EXPECT_FALSE(world->prefs()->hasKey("key1")) << "the old values are not read back";
  ASSERT_FALSE(events->EventBatchList.empty());
  EXPECT_EQ(events->EventBatchList[0].param[0], "FirstSession");
  EXPECT_TRUE(world->prefs()->setInt("ZRV_lensDistance", 63).ok());
  endRun();

  log_.clear();
  makeWorld();
  ASSERT_NE(world->prefs(), nullptr);
  EXPECT_EQ(world->prefs()->getInt("ZRV_lensDistance"), 63);
  EXPECT_EQ(world->prefs()->getString("Events_Session"), "NextSession");
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Warning), 0u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedPrefs,
    ::testing::Values(
        PrefsDamage{"TextInsteadOfADatabase",
                    [](const fs::path& f) {
                      writeBytes(f, "these are the preferences, written by hand\n" +
                                        std::string(4096, '#'));
                    }},
        PrefsDamage{"HeaderZeroed",
                    [](const fs::path& f) {
                      std::string bytes = bytesOf(f);
                      std::fill(bytes.begin(), bytes.begin() + 100, '\0');
                      writeBytes(f, bytes);
                    }},
        PrefsDamage{"CutInTheMiddleOfAPage",
                    [](const fs::path& f) {
                      const std::string bytes = bytesOf(f);
                      writeBytes(f, bytes.substr(0, bytes.size() / 2 + 1000));
                    }},
        PrefsDamage{"PagesOverwrittenWithNoise",
                    [](const fs::path& f) {
                      std::string bytes = bytesOf(f);
                      std::mt19937 noise(7);
                      for (std::size_t i = 4096; i < bytes.size(); ++i)
                        bytes[i] = static_cast<char>(noise());
                      writeBytes(f, bytes);
                    }},
        PrefsDamage{"AnotherProgramsTable",
                    [](const fs::path& f) {
                      fs::remove(f);
                      sqlite3* db = nullptr;
                      ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
                      EXPECT_EQ(sqlite3_exec(db,
                                             "CREATE TABLE prefs (name TEXT, setting INTEGER);"
                                             "INSERT INTO prefs VALUES ('volume', 7);",
                                             nullptr, nullptr, nullptr),
                                SQLITE_OK);
                      sqlite3_close(db);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

using platform_test::ScriptedAnswer;

// The built-in English text registered as the application registers it.
class LocalizedPeerTest : public ServicePeerTest {
 protected:
  void run(engine::SystemLanguage language) {
    makeWorld(language);
    ASSERT_TRUE(registerBuiltInLocalization(
        world->resources(), fs::path(ZARVEX_SOURCE_DIR) / "content/localization/English.txt"));
    connect(address_.url, address_.caFile);
    openStartScene();
  }
  bool textsLoaded() const {
    return api && !api->_localizationController->_localizationText.empty() && idle();
  }
};

struct Garbage {
  const char* name;
  std::string bytes;
  friend void PrintTo(const Garbage& c, std::ostream* out) { *out << c.name; }
};

const Garbage kGarbage[] = {
    {"NotJson", "<html><body>Service temporarily moved</body></html>"},
    {"Empty", ""},
    {"ByteOrderMarkThenCutShort", "\xEF\xBB\xBF{\"status\":\"success\",\"data\":{\"menu"},
    {"AnArray", "[\"status\",\"success\"]"},
    {"NoStatus", R"({"data":{"menu_tab_settings":"Settings"}})"},
    {"AValueThatIsNotAText", R"({"status":"success","data":{"menu_tab_settings":5}})"},
    {"InvalidUtf8", "{\"status\":\"success\",\"data\":{\"menu_tab_settings\":\"\xFF\xFE\"}}"},
    {"NulInTheMiddle", std::string("{\"status\":\"success\"\0,\"data\":{}}", 32)},
};

class DamagedLocalizationCache : public LocalizedPeerTest,
                                 public ::testing::WithParamInterface<Garbage> {
 protected:
  fs::path cached(const std::string& language) const {
    return dataPath() / "Localization" / (language + ".txt");
  }
  std::size_t discardWarnings() const {
    std::size_t n = 0;
    for (const auto& line : log_.lines(engine::LogLevel::Warning))
      n += line.starts_with("LocalizationController: the cached texts \"");
    return n;
  }
};

// Before the mend the damaged file was read at every start, failed, and was never fetched
// again; now it is discarded with one warning and the language is fetched as on a first run.
TEST_P(DamagedLocalizationCache, IsDiscardedAndTheLanguageFetchedAgain) {
  run(engine::SystemLanguage::German);
  ASSERT_TRUE(runUntil([&] { return textsLoaded(); }));
  const std::string german = ZarvexLocalization::Get("menu_tab_settings");
  endRun();
  ZarvexLocalization::resetProcessState();
  writeBytes(cached("German"), GetParam().bytes);
  const std::size_t germanRequests = requestsTo("/v3/translations/menu?language=German");

  log_.clear();
  run(engine::SystemLanguage::German);
  ASSERT_TRUE(runUntil([&] { return textsLoaded(); }));
  EXPECT_EQ(discardWarnings(), 1u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Warning), 1u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
  EXPECT_EQ(requestsTo("/v3/translations/menu?language=German"), germanRequests + 1);
  EXPECT_EQ(ZarvexLocalization::Get("menu_tab_settings"), german);
  EXPECT_TRUE(ZarvexLocalization::unreadableReason(bytesOf(cached("German")).substr(3)).empty());
  endRun();

  // And the run after reads the new file, without the service.
  ZarvexLocalization::resetProcessState();
  service_->setFault({.kind = service::FaultKind::Refuse});
  log_.clear();
  run(engine::SystemLanguage::German);
  EXPECT_EQ(ZarvexLocalization::Get("menu_tab_settings"), german);
  EXPECT_EQ(discardWarnings(), 0u);
}

// The English fallback, damaged and unneeded until the service is out of reach: the built-in
// text takes its place, and the next run with the service fetches English again.
TEST_P(DamagedLocalizationCache, AsTheFallbackGivesWayToTheBuiltInText) {
  writeBytes(cached("English"), GetParam().bytes);
  service_->setFault({.kind = service::FaultKind::Refuse});
  run(engine::SystemLanguage::Russian);
  ASSERT_TRUE(runUntil([&] { return textsLoaded(); }));
  EXPECT_EQ(discardWarnings(), 1u);
  EXPECT_NE(ZarvexLocalization::Get("start_error_http"), "start_error_http");
  EXPECT_FALSE(fs::exists(cached("English")));
  endRun();

  ZarvexLocalization::resetProcessState();
  service_->clearFault();
  run(engine::SystemLanguage::English);
  ASSERT_TRUE(runUntil([&] { return textsLoaded(); }));
  EXPECT_EQ(requestsTo("/v3/translations/menu?language=English"), 1u);
  EXPECT_TRUE(ZarvexLocalization::unreadableReason(bytesOf(cached("English")).substr(3)).empty());
}

INSTANTIATE_TEST_SUITE_P(Garbage, DamagedLocalizationCache, ::testing::ValuesIn(kGarbage),
                         [](const auto& info) { return std::string(info.param.name); });

class BatchFileThatIsNotABatch : public LocalizedPeerTest,
                                 public ::testing::WithParamInterface<Garbage> {};

// The service refuses what is not a batch for good: the file is moved aside after one upload
// instead of being sent again for ever, and the whole batch beside it is stored as usual.
TEST_P(BatchFileThatIsNotABatch, IsRefusedOnceAndMovedAsideWhileTheGoodBatchIsStored) {
  run(engine::SystemLanguage::English);
  ASSERT_TRUE(runUntil([&] { return ZarvexAPI::NetworkAvailable && idle(); }));
  writeBytes(dataPath() / "Cache" / "ebatch-not-a-batch.txt", GetParam().bytes);
  for (int i = 0; i < 3; ++i)
    events->SendCustomEvent(EventType::Common, {platform_test::numbered("e", i)}, "");
  events->WriteEventsCache();
  ASSERT_TRUE(events->SettleWorker());
  events->EventBatchList.clear();
  ASSERT_TRUE(runUntil([&] { return batchFiles().empty() && idle(); }, 2000));
  runFrames(20 * 60);  // four more looks into the folder
  EXPECT_EQ(requestsTo("/v3/events/batch"), 2u);
  EXPECT_EQ(service_->eventsStored(), 3u);
  EXPECT_EQ(service_->batchesReceived(), 1u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Warning), 1u);
  EXPECT_EQ(readWholeFile(dataPath() / "Cache" / ZarvexAPIEvents::kRejectedFolder /
                          "ebatch-not-a-batch.txt"),
            GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Garbage, BatchFileThatIsNotABatch,
    ::testing::Values(Garbage{"NotJson", "<html>busy</html>"}, Garbage{"Empty", ""},
                      Garbage{"AnObject", R"({"eventType":23})"},
                      Garbage{"NumbersNotRecords", "[1,2,3]"},
                      Garbage{"CutShort", R"([{"deviceToken":"t","eventType":23,)"},
                      Garbage{"InvalidUtf8", "[{\"deviceToken\":\"\xFF\"}]"},
                      Garbage{"LargerThanTheServiceTakes",
                              "[" + std::string(2 * 1024 * 1024, ' ') + "]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers of each request kind that reads its answer, each garbage in its own way: the routine
// ends with one error line naming its path, calls neither callback and changes nothing.
struct RequestKind {
  const char* name;
  std::string path;
  // Prepares the client and starts the request; the callbacks count into `calls`.
  std::function<void(ZarvexAPI& api, const std::string& baseUrl, int& calls)> start;
  friend void PrintTo(const RequestKind& c, std::ostream* out) { *out << c.name; }
};

// The scripted server outlives the client's connection (the fixture's TearDown closes it),
// so its stop does not wait out a kept-alive connection.
class ScriptedPeerTest : public platform_test::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(server.ok());
    server.answer("/v3/_ping", {200, R"({"status":"success","data":{"ping":1}})", {}});
    server.answer("/v3/translations/menu", {200, R"({"status":"success","data":{}})", {}});
    connect(server.baseUrl(), server.caFile());
    openStartScene();
    ASSERT_TRUE(runUntil([&] { return connection->client().inFlight() == 0; }));
  }
  platform_test::ScriptedServer server;
};

class GarbageAnswer : public ScriptedPeerTest, public ::testing::WithParamInterface<RequestKind> {
 protected:
  // What a request may change, read before and after.
  std::string state() const {
    std::string s = std::to_string(ZarvexAPI::NetworkAvailable) + "|" +
                    ZarvexAPI::DeviceToken.value_or("-") + "|" + api->UserName() + "|" +
                    std::to_string(api->PercentFillProfile()) + "|" +
                    std::to_string(ZarvexLocalization::Keys().size()) + "|" +
                    std::to_string(api->object().getComponents<HttpRequestChain>().size()) + "|" +
                    std::to_string(fs::exists(dataPath() / ".sysdata"));
    return s;
  }
};

TEST_P(GarbageAnswer, EndsWithOneErrorNoCallbackAndNoChange) {
  const RequestKind& kind = GetParam();
  ZarvexAPI::UserGuid = "u-1";
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const std::string answers[] = {
      "<html><body>Service temporarily moved</body></html>",
      "",
      "[]",
      deep,
      R"({"status":1,"data":{}})",
      R"({"data":{"ping":1}})",
      R"({"status":"error"})",
      R"({"status":"error","message":{"code":7}})",
      R"({"status":"success","data":{"pi)",
      "{\"status\":\"\xFF\xFE\"}",
      std::string("{\"status\":\"success\"\0,\"data\":{}}", 32),
  };
  for (const std::string& body : answers) {
    SCOPED_TRACE(body.substr(0, 60));
    server.answer(kind.path, {200, body, {}});
    const std::size_t before = server.requestsTo(kind.path).size();
    const std::string was = state();
    log_.clear();
    int calls = 0;
    kind.start(*api, server.baseUrl(), calls);
    ASSERT_TRUE(runUntil([&] {
      return server.requestsTo(kind.path).size() > before &&
             connection->client().inFlight() == 0;
    }));
    runFrames(3);
    EXPECT_EQ(calls, 0);
    const auto errors = log_.lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("ZarvexAPI:" + kind.path + ": ")) << errors[0];
    EXPECT_EQ(state(), was);
  }
  EXPECT_TRUE(server.requestsTo("/v3/users/u-1").empty() || kind.path == "/v3/users/u-1")
      << "a garbage sign-in answer went on to the profile";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GarbageAnswer,
    ::testing::Values(
        RequestKind{"Ping", "/v3/_ping",
                    [](ZarvexAPI& api, const std::string&, int& calls) {
                      api.startRoutine(
                          api.GetNetworkStatus([&calls] { ++calls; }, [&calls] { ++calls; }));
                    }},
        RequestKind{"DeviceToken", "/v3/installations/i-1/deviceToken",
                    [](ZarvexAPI& api, const std::string& base, int& calls) {
                      api.InstallationsGetTokenPath = "/v3/installations/i-1/deviceToken";
                      api.URLInstallationsGetToken = base + api.InstallationsGetTokenPath;
                      api.startRoutine(
                          api.DeviceTokenRequest([&calls] { ++calls; }, [&calls] { ++calls; }));
                    }},
        RequestKind{"UserInfo", "/v3/users/u-1",
                    [](ZarvexAPI& api, const std::string&, int& calls) {
                      api.startRoutine(
                          api.UserInfoRequest([&calls] { ++calls; }, [&calls] { ++calls; }));
                    }},
        RequestKind{"Translations", "/v3/translations/menu",
                    [](ZarvexAPI& api, const std::string&, int& calls) {
                      api.startRoutine(api.GetLocalization(
                          "English", [&calls](const std::string&) { ++calls; },
                          [&calls] { ++calls; }));
                    }},
        RequestKind{"Banner", "/v3/banners/7",
                    [](ZarvexAPI& api, const std::string&, int& calls) {
                      api.startRoutine(api.GetBannerRequest(
                          7, [&calls](const bindings::json::Json&) { ++calls; },
                          [&calls](const std::string&) { ++calls; }));
                    }},
        RequestKind{"SignIn", "/v3/users/signin/device",
                    [](ZarvexAPI& api, const std::string&, int& calls) {
                      api.startRoutine(api.SigninDevice(
                          "ann@mail.example", "long-enough", [&calls] { ++calls; },
                          [&calls](const std::string&,
                                   const std::optional<bindings::HttpFailure>&) { ++calls; }));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The registration reads its status and its "location" header, not its body.
using RegistrationAnswer = ScriptedPeerTest;

TEST_F(RegistrationAnswer, A201WithAnUnusableLocationEndsWithOneErrorAndNoCallback) {
  const std::vector<std::pair<std::string, std::string>> headers[] = {
      {}, {{"Location", "https://127.0.0.1/elsewhere"}}, {{"Location", "\xFF\xFE"}}};
  for (const auto& header : headers) {
    SCOPED_TRACE(header.empty() ? "no location" : header[0].second);
    server.answer("/v3/installations", {201, "<html>created</html>", header});
    const std::size_t before = server.requestsTo("/v3/installations").size();
    log_.clear();
    int calls = 0;
    api->startRoutine(api->RegistrationRequest(false, [&] { ++calls; }, [&] { ++calls; }));
    ASSERT_TRUE(runUntil([&] {
      return server.requestsTo("/v3/installations").size() > before &&
             connection->client().inFlight() == 0;
    }));
    EXPECT_EQ(calls, 0);
    const auto errors = log_.lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("ZarvexAPI:/v3/installations: ")) << errors[0];
    EXPECT_TRUE(api->URLInstallationsGetToken.empty());
  }
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// Found by the e-mail fuzz target: texts like these, a hundred characters that fail to match,
// once ran the matcher into its limit (a tenth of a second and an error line per check) and
// were refused for that reason rather than for their shape.
TEST(EmailCheck, JudgesALongTextThatFailsByItsShapeAlone) {
  const std::string texts[] = {
      "ab@mail.pppppppppppppppppppail.exppppppppppppppppppPpp.pppppppppppppppppppail."
      "epppppppppppppppppppppexampPppppexample",
      "ab@magl.pppppppppppppppppppail.ppppppppppppppomomaine.frppail.epppppppppppppppppppppexam"
      "pPppppexampl.",
      "a.b@" + std::string(60, 'x') + "." + std::string(60, 'y') + "." + std::string(30, 'z'),
  };
  engine::LogCapture log;
  for (const std::string& text : texts) EXPECT_FALSE(ZarvexUtils::IsValidEmail(text)) << text;
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(ZarvexUtils::IsValidEmail("a.b@" + std::string(60, 'x') + "." +
                                        std::string(60, 'y') + ".zz"));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace reliability

namespace reliability {
namespace {

// A stored gamepad mapping with garbage in it, as the rig finds it when it starts: one field
// replaced in a whole mapping of the gamepad in use. The load takes the fields before a field it
// cannot read and keeps the old values from there on, with one short line naming the field; a
// field it reads is taken as it is, and a device number outside the gamepad's reads as nothing
// with one line per name. The rig starts either way, and the next save writes a mapping that
// loads without a word.
struct MappingGarbage {
  const char* name;
  int field;  // 1 .. 60, as stored
  std::string text;
  // What the field is read as; none when it cannot be read.
  std::optional<double> taken;
  // The input names the taken value reaches that no gamepad has, each reported once.
  std::vector<std::string> unknownInputs;
  friend void PrintTo(const MappingGarbage& c, std::ostream* out) { *out << c.name; }
};

constexpr int kFields = ZarvexInput::kButtonCount + 2 * ZarvexInput::kAxisCount;
const std::string kGamepad = "Zarvex Pad";

// A mapping unlike the defaults in every field: buttons 19 .. 0, axes 20 .. 1, factors -1.
std::vector<std::string> storedFields() {
  std::vector<std::string> fields;
  for (int i = 0; i < ZarvexInput::kButtonCount; ++i) fields.push_back(std::to_string(19 - i));
  for (int i = 0; i < ZarvexInput::kAxisCount; ++i) fields.push_back(std::to_string(20 - i));
  for (int i = 0; i < ZarvexInput::kAxisCount; ++i) fields.push_back("-1");
  return fields;
}

struct Tables {
  std::array<std::int32_t, ZarvexInput::kButtonCount> buttons;
  std::array<std::int32_t, ZarvexInput::kAxisCount> axes;
  std::array<float, ZarvexInput::kAxisCount> dirs;
  static Tables current() {
    return {ZarvexInput::joystickButtons, ZarvexInput::joystickAxis, ZarvexInput::joystickAxisDir};
  }
  void set(int field, double value) {
    const auto i = static_cast<std::size_t>(field - 1);
    if (i < buttons.size())
      buttons[i] = static_cast<std::int32_t>(value);
    else if (i < buttons.size() + axes.size())
      axes[i - buttons.size()] = static_cast<std::int32_t>(value);
    else
      dirs[i - buttons.size() - axes.size()] = static_cast<float>(value);
  }
  friend bool operator==(const Tables&, const Tables&) = default;
};

// The rig's phone with the interaction's hook that loads the mapping when a rig starts; the
// tables start and end in their defaults.
class GamepadMappingTest : public ::testing::Test {
 protected:
  GamepadMappingTest() {
    ZarvexInput::restoreDefaults();
    installInteractionHooks(phone_.world());
  }
  ~GamepadMappingTest() override { ZarvexInput::restoreDefaults(); }

  engine::World& world() { return phone_.world(); }
  engine::ScriptedInputSource& input() { return *world().input().scriptedSource(); }

  // Every logical control read once, as a scene and the wizard read them; all must be finite.
  void readEveryControl() {
    for (int i = 0; i < ZarvexInput::kAxisCount; ++i) {
      const float v = ZarvexInput::GetJoystickAxis(world(), static_cast<ZarvexInput::Axis>(i));
      EXPECT_TRUE(std::isfinite(v)) << "axis " << i;
    }
    for (int i = 0; i < ZarvexInput::kButtonCount; ++i) {
      const auto b = static_cast<ZarvexInput::Button>(i);
      EXPECT_FALSE(ZarvexInput::GetJoystickButton(world(), b) ||
                   ZarvexInput::GetJoystickButtonDown(world(), b) ||
                   ZarvexInput::GetJoystickButtonUp(world(), b));
    }
    EXPECT_FALSE(ZarvexInput::GetJoystickAnyButtonDown(world()));
    EXPECT_FALSE(ZarvexInput::GetJoystickAnyAxis(world()));
  }
  vr_testing::Phone phone_;
  engine::LogCapture log_;
};

class StoredMappingWithGarbage : public GamepadMappingTest,
                                 public ::testing::WithParamInterface<MappingGarbage> {};

TEST_P(StoredMappingWithGarbage, RigStartsWithWhatTheLoadKeepsAndOneShortLine) {
  const MappingGarbage& c = GetParam();
  std::vector<std::string> fields = storedFields();
  Tables expected = Tables::current();
  for (int f = 1; f <= kFields; ++f) {
    if (f == c.field && !c.taken) break;
    expected.set(f, f == c.field ? *c.taken : std::stod(fields[static_cast<std::size_t>(f - 1)]));
  }
  fields[static_cast<std::size_t>(c.field - 1)] = c.text;
  std::string value;
  for (const std::string& field : fields) value += field + ";";
  input().connectJoystick(kGamepad);
  world().runFrame();
  const std::string key = "ZRV_joystickPrefs_" + kGamepad;
  ASSERT_TRUE(world().prefs()->setString(key, value));

  VRCamera& rig = phone_.addRig();
  world().runFrames(2);
  EXPECT_TRUE(rig.initialized);
  EXPECT_TRUE(Tables::current() == expected);
  std::vector<std::string> lines;
  for (const std::string& line : log_.lines(engine::LogLevel::Error))
    if (line.starts_with("ZarvexInput.")) lines.push_back(line);
  if (c.taken) {
    EXPECT_TRUE(lines.empty()) << lines.front().substr(0, 200);
  } else {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("ZarvexInput.LoadJoystickPrefs: field " +
                                     std::to_string(c.field) + " of \"" + key + "\" is not a number"))
        << lines[0].substr(0, 200);
    EXPECT_LE(lines[0].size(), 200u) << "the line quotes a short excerpt of the field";
    EXPECT_EQ(lines[0].find_first_of(std::string("\n\r\0", 3)), std::string::npos);
  }

  log_.clear();
  readEveryControl();
  readEveryControl();
  EXPECT_EQ(log_.lines(engine::LogLevel::Error), c.unknownInputs);

  // The wizard's next save stores the whole mapping again, which loads without a word.
  ZarvexInput::SaveJoystickPrefs(world());
  const std::string saved = ZarvexInput::mappingText();
  ZarvexInput::restoreDefaults();
  log_.clear();
  EXPECT_TRUE(ZarvexInput::LoadJoystickPrefs(world()));
  EXPECT_EQ(ZarvexInput::mappingText(), saved);
  EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoredMappingWithGarbage,
    ::testing::Values(
        MappingGarbage{"AWord", 3, "seven", std::nullopt, {}},
        MappingGarbage{"EmptyField", 10, "", std::nullopt, {}},
        MappingGarbage{"Blanks", 12, "   ", std::nullopt, {}},
        MappingGarbage{"FractionForAButton", 4, "1.5", std::nullopt, {}},
        MappingGarbage{"Hexadecimal", 5, "0x10", std::nullopt, {}},
        MappingGarbage{"TrailingLetters", 6, "12abc", std::nullopt, {}},
        MappingGarbage{"TwoSigns", 43, "--1", std::nullopt, {}},
        MappingGarbage{"ExponentForAnAxis", 25, "1e3", std::nullopt, {}},
        MappingGarbage{"BeyondThirtyTwoBits", 22, "99999999999", std::nullopt, {}},
        MappingGarbage{"NotANumberFactor", 45, "nan", std::nullopt, {}},
        MappingGarbage{"InfiniteFactor", 50, "inf", std::nullopt, {}},
        MappingGarbage{"MinusInfiniteFactor", 41, "-inf", std::nullopt, {}},
        MappingGarbage{"FactorBeyondTheFloats", 60, "1e39", std::nullopt, {}},
        MappingGarbage{"LineBreakInside", 7, "1\n2", std::nullopt, {}},
        MappingGarbage{"NulInside", 8, std::string("1\0", 2), std::nullopt, {}},
        MappingGarbage{"AMegabyteOfDigits", 2, std::string(1 << 20, '7'), std::nullopt, {}},
        MappingGarbage{"AMegabyteOfLetters", 1, std::string(1 << 20, 'x'), std::nullopt, {}},
        MappingGarbage{"NegativeButton", 3, "-1", -1, {"Input key joystick button -1 is unknown"}},
        MappingGarbage{"ButtonBeyondTheGamepad", 3, "99", 99,
                       {"Input key joystick button 99 is unknown"}},
        MappingGarbage{"LargestButton", 20, "2147483647", 2147483647,
                       {"Input key joystick button 2147483647 is unknown"}},
        MappingGarbage{"AxisZero", 21, "0", 0, {"Input axis Axis0 is not set up"}},
        MappingGarbage{"AxisBeyondTheGamepad", 40, "21", 21, {"Input axis Axis21 is not set up"}},
        MappingGarbage{"SmallestAxis", 30, "-2147483648", -2147483648.0,
                       {"Input axis Axis-2147483648 is not set up"}},
        MappingGarbage{"HugeFiniteFactor", 41, "3.4e38", 3.4e38f, {}},
        MappingGarbage{"FractionalFactor", 42, "0.5", 0.5, {}},
        MappingGarbage{"PlusSignAndBlanks", 9, " +7 ", 7, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whole values of odd shapes: what the load answers and keeps, and whether it says a word.
using StoredMappingOfAnOddShape = GamepadMappingTest;

TEST_F(StoredMappingOfAnOddShape, KeepsWhatTheLoadDocumentsAndSaysAWordOnlyForAnUnreadableField) {
  std::string whole;
  for (const std::string& field : storedFields()) whole += field + ";";
  std::string endless = whole;
  for (int i = 0; i < 100'000; ++i) endless += "x;";
  Tables stored = Tables::current();
  for (int f = 1; f <= kFields; ++f) stored.set(f, std::stod(storedFields()[f - 1]));
  const Tables defaults = Tables::current();
  struct Shape {
    const char* name;
    std::optional<std::string> mine;  // under this gamepad's key; none: no such key
    std::optional<std::string> noGamepads;  // under the key of no gamepad
    bool answer;
    const Tables& kept;
    std::size_t lines;
  };
  const Shape shapes[] = {
      {"no mapping at all", std::nullopt, std::nullopt, false, defaults, 0},
      {"only the mapping of no gamepad", std::nullopt, whole, false, defaults, 0},
      {"empty", "", std::nullopt, true, defaults, 0},
      {"one separator", ";", std::nullopt, false, defaults, 1},
      {"no final separator", whole.substr(0, whole.size() - 1), std::nullopt, true, stored, 0},
      {"a hundred thousand fields more", endless, std::nullopt, true, stored, 0},
  };
  input().connectJoystick(kGamepad);
  world().runFrame();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ZarvexInput::restoreDefaults();
    engine::Prefs& prefs = *world().prefs();
    for (const auto& [key, value] : {std::pair{"ZRV_joystickPrefs_" + kGamepad, shape.mine},
                                     std::pair{std::string("ZRV_joystickPrefs_"), shape.noGamepads}}) {
      ASSERT_TRUE(value ? prefs.setString(key, *value) : prefs.deleteKey(key));
    }
    log_.clear();
    EXPECT_EQ(ZarvexInput::LoadJoystickPrefs(world()), shape.answer);
    EXPECT_TRUE(Tables::current() == shape.kept);
    EXPECT_EQ(log_.countLevel(engine::LogLevel::Error), shape.lines);
  }
}

}  // namespace
}  // namespace reliability
