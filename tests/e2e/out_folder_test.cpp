// The out folder a run claims: its own (marked) or new ones are written; one holding what a run
// would replace, unmarked, is left as it is.

#include "app/run_out_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every case makes its folder in its own way, has it claimed once, and then checks the returned
// text and the marker on disk against the same flag. A claim that refuses but still marks the
// folder would fail here.
TEST(OutFolder, OnlyAFolderARunMarkedIsReplaced) {
  const testing_support::TempFolder temp("zarvex-out");
  const fs::path& root = temp.path();
  auto touch = [](const fs::path& file) { std::ofstream(file) << "x"; };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool claimed;
  } cases[] = {
      {"a folder not there yet", [](const fs::path&) {}, true},
      {"an empty folder", [](const fs::path& f) { fs::create_directories(f); }, true},
      {"a folder of other files",
       [&](const fs::path& f) {
         fs::create_directories(f);
         touch(f / "bench.json");
       },
       true},
      {"a run's folder",
       [&](const fs::path& f) {
         fs::create_directories(f / "phone");
         // The marker decides this case: a phone folder without it, further down, is refused.
         touch(f / run::kOutMarker);
         touch(f / "run.mp4");
       },
       true},
      {"someone's log.txt",
       [&](const fs::path& f) {
         fs::create_directories(f);
         touch(f / "log.txt");
       },
       false},
      {"someone's phone folder", [](const fs::path& f) { fs::create_directories(f / "phone"); },
       false},
      {"someone's frames as a link",
       [](const fs::path& f) {
         fs::create_directories(f);
         // The link's target does not exist, and fs::exists follows links, so it would report
         // nothing here. The claim has to notice the link itself.
         fs::create_symlink("/nowhere", f / "frames");
       },
       false},
      {"a file, not a folder", [&](const fs::path& f) { touch(f); }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A numbered folder for each case keeps one case's files out of the next. Nothing is created
    // yet, which the first case relies on.
    const fs::path folder = root / std::to_string(n++);
    c.make(folder);
    const std::string refused = run::claimOutFolder(folder);
    EXPECT_EQ(refused.empty(), c.claimed) << refused;
    // For the plain file this path leads through something that is no folder, so exists gives
    // false.
    EXPECT_EQ(fs::exists(folder / run::kOutMarker), c.claimed);
    if (!c.claimed) {
      EXPECT_NE(refused.find(folder.string()), std::string::npos) << refused;
    }
  }
}

}  // namespace
