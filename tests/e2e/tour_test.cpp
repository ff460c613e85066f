// The main job end to end: `zarvex run short` (the tour in brief, with a film of its own) on the
// simulated phone against the embedded reference service, judged by what it wrote: the summary
// (scenes, the service's stored events, the preferences), the phone's data folder and the
// recorded video. The run happens once for the whole suite (this executable is one CTest test).

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/run_options.h"
#include "app/run_scenario.h"
#include "bindings/json.h"
#include "bindings/video/film_decoder.h"
#include "content/tools/film_timeline.h"
#include "engine/audio/audio_clip_decoder.h"
#include "tests/support/temp_folder.h"
#include "vr/eye_layout.h"

namespace {

using bindings::json::Json;
namespace fs = std::filesystem;

// Runs the program with `args` (after `prefix`, e.g. an `env` that changes its environment),
// its output into `log`; the exit status.
int runZarvex(const std::string& args, const fs::path& log, const std::string& prefix = {}) {
  const std::string command =
      prefix + std::string(ZARVEX_BINARY) + " " + args + " >" + log.string() + " 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Json readJson(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return bindings::json::parse(text.str()).value_or(Json());
}

std::vector<int> scenesOfLaunch(const Json& summary, int launch) {
  std::vector<int> out;
  for (const Json& s : summary["scenes"])
    if (s.value("launch", 0) == launch) out.push_back(s.value("index", -1));
  return out;
}

class TourTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing_support::TempFolder("zarvex-e2e");
    exitCode_ = runZarvex("run short --out " + out().string(), out() / "output.txt");
    summary_ = new Json(readJson(out() / "summary.json"));
    auto read = run::readScenario(run::resolveScenario("short"));
    scenario_ = new run::Scenario(std::get<run::Scenario>(read));
  }
  static void TearDownTestSuite() {
    // A failed run's folder stays for a look.
    if (::testing::UnitTest::GetInstance()->failed_test_count() != 0) folder_->keep();
    delete folder_;
    delete summary_;
    delete scenario_;
  }

  static const Json& summary() { return *summary_; }
  static const fs::path& out() { return folder_->path(); }
  static std::string output() {
    std::ifstream in(out() / "output.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The recorded frame of the snapshot labelled `label`, rows from the top down.
  static std::optional<bindings::FilmPicture> snapshotFrame(const std::string& label) {
    for (const Json& s : summary()["snapshots"]) {
      if (s.value("label", "") != label) continue;
      auto decoder = bindings::FilmDecoder::open((out() / "run.mp4").string());
      if (!decoder) return std::nullopt;
      const double fps = summary().value("fps", 60);
      // Frame k shows from (k - 1) / fps on; the middle of its time on screen.
      const double at = (static_cast<double>(s.value("frame", 1)) - 0.5) / fps;
      if (const bindings::FilmPicture* picture = decoder->frameAt(at)) return *picture;
    }
    return std::nullopt;
  }

  static inline testing_support::TempFolder* folder_ = nullptr;
  static inline int exitCode_ = -1;
  static inline Json* summary_ = nullptr;
  static inline run::Scenario* scenario_ = nullptr;
};

struct Rgb {
  int r, g, b;
};

// The texel at (x, y) counted from the top-left corner.
Rgb at(const bindings::FilmPicture& p, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
  return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]};
}

int distance(Rgb a, content::Rgb8 b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST_F(TourTest, FinishesAndWritesEveryOutput) {
  EXPECT_EQ(exitCode_, 0) << output();
  EXPECT_EQ(summary().value("result", ""), "finished") << summary().value("reason", "");
  for (const char* name : {"run.mp4", "contact-sheet.png", "summary.json", "log.txt"})
    EXPECT_TRUE(fs::is_regular_file(out() / name)) << name;
  EXPECT_GT(summary().value("frames", 0), 0);
  EXPECT_GT(summary()["frame_ms"]["render"]["median"].get<double>(), 0.0);
}

TEST_F(TourTest, RunMp4HasASoundTrackAsLongAsItsPicturesWithTheCabinInIt) {
  const std::string file = (out() / "run.mp4").string();
  auto pictures = bindings::FilmDecoder::open(file);
  ASSERT_NE(pictures, nullptr);
  const engine::DecodedAudio sound = engine::decodeAudio(file, "run");
  ASSERT_TRUE(sound.clip) << sound.error;
  const double fps = summary().value("fps", 60);
  EXPECT_NEAR(sound.clip->length, pictures->length(), 1.0 / fps);
  EXPECT_NEAR(pictures->length(), summary().value("frames", 0) / fps, 1.0 / fps);
  // The hold sound, the click and the film are heard: not a silent track.
  int loudest = 0;
  for (std::int16_t s : sound.clip->samples) loudest = std::max(loudest, std::abs(int{s}));
  EXPECT_GT(loudest, 3000);
}

TEST_F(TourTest, MeetsEveryExpectationOfTheScenario) {
  const Json& expectations = summary()["expectations"];
  ASSERT_EQ(expectations.size(), scenario_->expectations.size() + 1) << expectations.dump();
  for (const Json& e : expectations) EXPECT_TRUE(e.value("met", false)) << e.dump();
  // One start-up, one session: a registration after it opens none of its own.
  EXPECT_EQ(summary()["event_types"].value("SessionStart", 0), 1);
}

TEST_F(TourTest, EntersTheScenesInTheOrderOfTheBuildList) {
  EXPECT_THAT(scenesOfLaunch(summary(), 1), testing::ElementsAre(0, 1, 2, 3, 2));
  // The relaunch starts from the start scene again.
  EXPECT_THAT(scenesOfLaunch(summary(), 2), testing::Contains(0));
}

TEST_F(TourTest, TheServiceStoredTheSessionTheGamepadAndTheMenuEvents) {
  ASSERT_TRUE(summary()["events_stored"].is_number()) << summary().dump();
  EXPECT_GT(summary()["events_stored"].get<int>(), 0);
  const Json& types = summary()["event_types"];
  EXPECT_GE(types.value("SessionStart", 0), 1);
  EXPECT_GE(types.value("Gamepad", 0), 1);
  // The first launch's end, cached at its quit, reaches the service in the relaunch.
  EXPECT_GE(types.value("SessionEnd", 0), 1);
  // The menu's buttons and form send Registration events.
  EXPECT_GE(types.value("Registration", 0), 1);
}

TEST_F(TourTest, CachesTheMenuTextsOfTheDevicesLanguage) {
  EXPECT_TRUE(fs::is_regular_file(out() / "phone" / "Localization" / "English.txt"));
}

TEST_F(TourTest, StoresTheChosenViewerAndTheSignedInUsersName) {
  const Json& prefs = summary()["prefs"];
  ASSERT_TRUE(prefs.contains("ZRV_lensDistance")) << prefs.dump();
  EXPECT_GT(prefs["ZRV_lensDistance"].get<double>(), 0.0);
  ASSERT_TRUE(prefs.contains("UserName")) << prefs.dump();
  EXPECT_NE(prefs["UserName"].get<std::string>(), "");
}

TEST_F(TourTest, TheFilmShowsOnTheScreensBehindBothLenses) {
  auto frame = snapshotFrame("the film on the screens");
  ASSERT_TRUE(frame) << "no frame for the snapshot";
  // The phone is new: no viewer is chosen before the menu, later in the run.
  const float lens = 0.0f;
  const auto& phone = scenario_->phone;
  for (float side : {0.0f, 0.5f}) {
    SCOPED_TRACE(side == 0.0f ? "left eye" : "right eye");
    EyeLayoutInput input{static_cast<float>(phone.screenWidth), static_cast<float>(phone.screenHeight),
                         phone.dpi, lens, side, false};
    const auto viewport = computeEyeLayout(input).viewport;
    const int cx = static_cast<int>((viewport.x + viewport.width * 0.5f) * frame->width);
    const int cy = static_cast<int>((1.0f - (viewport.y + viewport.height * 0.5f)) * frame->height);
    // The head faces the front screen; the film shows its steady green there (3 .. 4 s in).
    EXPECT_LT(distance(at(*frame, cx, cy), content::film_colour::kGreen), 90)
        << at(*frame, cx, cy).r << "," << at(*frame, cx, cy).g << "," << at(*frame, cx, cy).b;
  }
}

TEST_F(TourTest, TheEyeImagesSitInTheirLensCentredViewports) {
  // After the menu: the viewer chosen there places the eyes.
  auto frame = snapshotFrame("the menu closed");
  ASSERT_TRUE(frame);
  const auto& phone = scenario_->phone;
  const float lens = summary()["prefs"].contains("ZRV_lensDistance")
                         ? summary()["prefs"]["ZRV_lensDistance"].get<float>()
                         : 0.0f;
  for (float side : {0.0f, 0.5f}) {
    SCOPED_TRACE(side == 0.0f ? "left eye" : "right eye");
    EyeLayoutInput input{static_cast<float>(phone.screenWidth), static_cast<float>(phone.screenHeight),
                         phone.dpi, lens, side, false};
    const auto viewport = computeEyeLayout(input).viewport;
    const int y = frame->height / 2;
    const int left = static_cast<int>(viewport.x * frame->width);
    const int right = static_cast<int>((viewport.x + viewport.width) * frame->width);
    const int centre = (left + right) / 2;
    // The lens correction bends the picture into a barrel centred on the lens: along the middle
    // row it reaches out equally far on both sides of the viewport's centre, and no further
    // than the viewport; beyond it is the menus' camera's black.
    auto lit = [&](int x) {
      const Rgb c = at(*frame, x, y);
      return c.r + c.g + c.b > 30;
    };
    ASSERT_TRUE(lit(centre));
    int from = centre;
    while (from > 0 && lit(from - 1)) --from;
    int to = centre;
    while (to + 1 < frame->width && lit(to + 1)) ++to;
    EXPECT_NEAR((from + to) / 2.0, centre, 4.0);
    EXPECT_GE(from, left - 1);
    EXPECT_LE(to, right);
    EXPECT_GT(to - from, (right - left) / 2);
  }
}

TEST_F(TourTest, TheSecretsOfTheRunAppearNowhere) {
  // The demo account's password and the client secret are made for the run and never written:
  // the log names the account but no password field holds a value.
  std::ifstream in(out() / "log.txt");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str().find("\"password\":\""), std::string::npos);
  EXPECT_EQ(log.str().find("clientSecret"), std::string::npos);
}

TEST_F(TourTest, ASecondRunEntersTheSameScenesAndStoresTheSameEvents) {
  const testing_support::TempFolder temp("zarvex-e2e-again");
  const fs::path& again = temp.path();
  runZarvex("run short --record none --out " + again.string(), again / "output.txt");
  const Json second = readJson(again / "summary.json");
  EXPECT_EQ(second["scenes"], summary()["scenes"]);
  EXPECT_EQ(second["events_stored"], summary()["events_stored"]);
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RunCommand, AShortTourWhoseSignInIsRefusedFailsNamingTheExpectation) {
  const testing_support::TempFolder temp("zarvex-e2e-refused");
  const fs::path& folder = temp.path();
  // The short tour as it is, with the service refusing every sign-in from the start.
  std::string tour = readText(run::resolveScenario("short"));
  const auto firstStep = tour.find("[[step]]");
  ASSERT_NE(firstStep, std::string::npos);
  tour.insert(firstStep,
              "[[step]]\nat = 0.0\nfault = \"server_error\"\npath = \"/v3/users/signin\"\n"
              "message = \"UserOrPasswordNotFound\"\n\n");
  const fs::path scenario = folder / "refused.toml";
  std::ofstream(scenario) << tour;
  const fs::path out = folder / "out";
  EXPECT_EQ(runZarvex("run " + scenario.string() + " --record none --out " + out.string(),
                      folder / "output.txt"),
            1);
  const std::string output = readText(folder / "output.txt");
  EXPECT_THAT(output, testing::HasSubstr("expectation(s) not met; the first: "));
  EXPECT_THAT(output, testing::HasSubstr("expected the text of \"UserName\" is not empty"));
  const Json summary = readJson(out / "summary.json");
  EXPECT_EQ(summary.value("result", ""), "failed");
  EXPECT_THAT(summary.value("reason", ""), testing::HasSubstr("refused.toml:"));
  std::vector<std::string> missed;
  for (const Json& e : summary["expectations"])
    if (!e.value("met", true)) missed.push_back(e.value("what", ""));
  EXPECT_THAT(missed, testing::UnorderedElementsAre("the text of \"UserName\" is not empty",
                                                    "the preference \"UserName\" is not empty"));
}

TEST(RunCommand, AnotherServiceWithoutTheDemoAccountIsRefusedBeforeTheRun) {
  const testing_support::TempFolder temp("zarvex-e2e-account");
  const fs::path& folder = temp.path();
  const fs::path settings = folder / "service.toml";
  std::ofstream(settings) << "[service]\nbase_url = \"https://127.0.0.1:1\"\nclient_id = \"c\"\n"
                             "client_secret = \"s\"\n";
  const fs::path out = folder / "out";
  const std::string args = "run short --service https://127.0.0.1:1 --settings " +
                           settings.string() + " --out " + out.string();
  // The environment may hold an account of its own; this run has none.
  const std::string withoutAccount = "env -u ZARVEX_DEMO_EMAIL -u ZARVEX_DEMO_PASSWORD ";
  EXPECT_EQ(runZarvex(args, folder / "output.txt", withoutAccount), 2);
  const std::string output = readText(folder / "output.txt");
  EXPECT_THAT(output, testing::HasSubstr("short.toml types the demo account"));
  EXPECT_THAT(output,
              testing::HasSubstr("ZARVEX_DEMO_EMAIL and ZARVEX_DEMO_PASSWORD, or --account FILE"));
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_FALSE(fs::exists(out)) << "the run started";
  // A file that does not hold both is named, and the run does not start either.
  const fs::path account = folder / "account.toml";
  std::ofstream(account) << "[account]\nemail = \"someone@example.com\"\n";
  EXPECT_EQ(runZarvex(args + " --account " + account.string(), folder / "output.txt"), 2);
  EXPECT_THAT(
      readText(folder / "output.txt"),
      testing::HasSubstr("account.toml: needs [account] with the texts email and password"));
  EXPECT_FALSE(fs::exists(out));
}

TEST(RunCommand, BadArgumentsAndBadScenariosExitTwo) {
  const testing_support::TempFolder temp("zarvex-e2e-bad");
  const fs::path& folder = temp.path();
  EXPECT_EQ(runZarvex("run --seconds never", folder / "a.txt"), 2);
  const fs::path scenario = folder / "broken.toml";
  std::ofstream(scenario) << "seconds = 5\n[[step]]\nat = 1\nkey = \"spacebar\"\n";
  EXPECT_EQ(runZarvex("run " + scenario.string() + " --out " + (folder / "out").string(), folder / "b.txt"), 2);
  std::ifstream in(folder / "b.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), testing::HasSubstr("broken.toml:4: key: unknown key name \"spacebar\""));
  EXPECT_EQ(runZarvex("run --help", folder / "c.txt"), 0);
}

}  // namespace
