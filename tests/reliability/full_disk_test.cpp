// `zarvex run short` with the phone's "Cache" on a full file system (a tmpfs that holds not one
// more file, mounted in a mount namespace of the run's own): no batch file can be written, so
// the batches go to the service from memory and the tour's events are stored anyway; with the
// service out of reach as well they are lost, and the run says so and fails. Skipped where no
// mount namespace can be made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bindings/json.h"
#include "platform/file_store.h"
#include "tests/support/client_fixture.h"
#include "tests/reliability/child_process.h"

namespace reliability {
namespace {

using bindings::json::Json;
using namespace std::chrono_literals;

// The child's exit code when the namespace or the mount could not be made.
constexpr int kNoMount = 97;

class FullDiskTest : public ::testing::Test {
 protected:
  // Runs the short tour with out/phone/Cache on a full tmpfs; its exit code.
  int runOnFullCache(const std::vector<std::string>& extra,
                     const std::map<std::string, std::string>& environment = {}) {
    std::filesystem::create_directories(out() / "phone" / "Cache");
    const std::string script =
        "mount -t tmpfs -o size=4k,nr_inodes=1 tmpfs \"$1\" || exit " + std::to_string(kNoMount) +
        "; shift; exec \"$@\"";
    std::vector<std::string> args = {geteuid() == 0 ? "-m" : "-rm", "sh", "-c", script, "sh",
                                     (out() / "phone" / "Cache").string(), ZARVEX_PROGRAM, "run",
                                     "short", "--record", "none", "--out", out().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ChildProcess run("/usr/bin/unshare", args, environment, (temp_.path() / "output.txt").string());
    auto code = run.wait(120s);
    if (!code) return -1;
    return *code;
  }
  std::filesystem::path out() const { return temp_.path() / "out"; }
  Json summary() const {
    return bindings::json::parse(readWholeFile(out() / "summary.json").value_or("")).value_or(Json());
  }
  std::string log() const { return readWholeFile(out() / "log.txt").value_or(""); }
  std::string output() const { return readWholeFile(temp_.path() / "output.txt").value_or(""); }
  static std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  platform_test::TempFolder temp_;
};

TEST_F(FullDiskTest, TheTourIsStoredFromMemoryWhenNoBatchFileCanBeWritten) {
  const int code = runOnFullCache({});
  if (code == kNoMount || (code != 0 && !std::filesystem::exists(out() / "log.txt")))
    GTEST_SKIP() << "no mount namespace here: " << output();
  const Json s = summary();
  ASSERT_TRUE(s.is_object()) << output();
  // Every kind the tour produces, both launches' sessions included: the quit's batch is sent on
  // the spot since it could not be cached for the next start.
  const Json& types = s["event_types"];
  for (const char* type : {"SessionStart", "SessionEnd", "Gamepad", "Registration"})
    EXPECT_GE(types.value(type, 0), 1) << type << " in " << types.dump();
  EXPECT_EQ(types.value("SessionStart", 0), 2);
  EXPECT_EQ(types.value("SessionEnd", 0), 2);
  EXPECT_EQ(s["events_lost"], 0);
  EXPECT_EQ(s["event_types_lost"], Json::object());
  // One line per batch that went from memory (one per launch: the quit's), none of a loss.
  EXPECT_EQ(count(log(), "[error] ZarvexAPIEvents: the event batch cannot be written"), 2u);
  EXPECT_EQ(count(log(), "could be neither written nor delivered"), 0u);
  // The run still reports the disk's errors: they break the tour's "no error line" promise.
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(std::filesystem::is_empty(out() / "phone" / "Cache"));
}

TEST_F(FullDiskTest, WithTheServiceOutOfReachTooTheRunFailsNamingWhatWasLost) {
  // Nothing listens on port 1; the settings are good, only the service is missing.
  const auto settings = temp_.path() / "service.toml";
  std::ofstream(settings) << "[service]\nbase_url = \"https://127.0.0.1:1\"\nclient_id = "
                             "\"zarvex-reliability\"\nrequest_time_limit = 1\n";
  const int code = runOnFullCache(
      {"--service", "https://127.0.0.1:1", "--settings", settings.string()},
      {{"ZARVEX_CLIENT_SECRET", "unused"},
       {"ZARVEX_DEMO_EMAIL", "demo@example.org"},
       {"ZARVEX_DEMO_PASSWORD", "not-a-password"}});
  if (code == kNoMount || (code != 0 && !std::filesystem::exists(out() / "log.txt")))
    GTEST_SKIP() << "no mount namespace here: " << output();
  EXPECT_EQ(code, 1) << output();
  const Json s = summary();
  ASSERT_TRUE(s.is_object()) << output();
  // Without a network nothing leaves memory: each quit loses all of its launch's events, and
  // the run's reason names them by kind.
  const Json& lost = s["event_types_lost"];
  int total = 0;
  std::string named;
  for (const auto& [type, n] : lost.items()) {
    total += n.get<int>();
    named += (named.empty() ? "" : ", ") + type + " " + std::to_string(n.get<int>());
  }
  EXPECT_EQ(lost.value("SessionEnd", 0), 2) << lost.dump();
  EXPECT_EQ(lost.value("SessionStart", 0), 2) << lost.dump();
  EXPECT_EQ(s["events_lost"], total);
  EXPECT_NE(output().find(std::to_string(total) + " usage event(s) were lost, neither cached nor "
                          "delivered before a quit: " + named),
            std::string::npos)
      << output();
  EXPECT_EQ(count(log(), "events could be neither written nor delivered before the quit"), 2u);
}

}  // namespace
}  // namespace reliability
