#include "service/private_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/service.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The PID of a process that has ended.
pid_t goneProcess() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

class PrivateFolderTest : public ::testing::Test {
 protected:
  testing_support::TempFolder parent_{"private-folder-test"};
};

TEST_F(PrivateFolderTest, FoldersOfGoneRunsAreRemovedAndNothingElse) {
  const std::string gone = std::to_string(goneProcess());
  const std::string alive = std::to_string(::getpid());
  const fs::path aim = parent_.path() / "aim";
  fs::create_directories(aim);
  std::ofstream(aim / "server-key.pem") << "kept";
  enum Kind { Folder, File, Link };
  const struct {
    std::string name;
    Kind kind;
    bool removed;
  } cases[] = {
      {"zarvex-service-" + gone + "-a1B2c3", Folder, true},
      {"zarvex-service-" + alive + "-a1B2c3", Folder, false},
      {"zarvex-service-" + gone + "-l1nk00", Link, false},
      {"zarvex-service-" + gone + "-f1le00", File, false},
      {"zarvex-service-" + gone + "-short", Folder, false},
      {"zarvex-service-" + gone + "-a1B2c3-more", Folder, false},
      {"zarvex-service-a1B2c3", Folder, false},  // no PID: not known to be ours
      {"zarvex-service-test-a1B2c3", Folder, false},
      {"other-" + gone + "-a1B2c3", Folder, false},
  };
  for (const auto& c : cases) {
    const fs::path path = parent_.path() / c.name;
    if (c.kind == Folder) {
      fs::create_directories(path);
      std::ofstream(path / "server-key.pem") << "key";
    } else if (c.kind == File) {
      std::ofstream(path) << "file";
    } else {
      fs::create_directory_symlink(aim, path);
    }
  }
  auto made = service::makePrivateFolder(parent_.path());
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->filename().string().starts_with("zarvex-service-" + alive + "-"));
  EXPECT_EQ(fs::status(*made).permissions(), fs::perms::owner_all);
  for (const auto& c : cases) {
    EXPECT_EQ(!fs::exists(fs::symlink_status(parent_.path() / c.name)), c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(aim / "server-key.pem")) << "a link's target is left alone";
}

TEST_F(PrivateFolderTest, AServiceStartSweepsAndItsStopRemovesItsOwn) {
  const fs::path stale =
      parent_.path() / ("zarvex-service-" + std::to_string(goneProcess()) + "-x1y2z3");
  fs::create_directories(stale);
  const char* before = ::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", parent_.path().c_str(), 1);
  {
    service::Service service({});
    ASSERT_TRUE(service.start());
    EXPECT_FALSE(fs::exists(stale));
    std::size_t own = 0;
    for (const auto& entry : fs::directory_iterator(parent_.path())) {
      own += entry.path().filename().string().starts_with("zarvex-service-");
    }
    EXPECT_EQ(own, 1u);
  }
  if (before) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(fs::is_empty(parent_.path()));
}

}  // namespace
