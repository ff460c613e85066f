// The cache folder's cheap look: it sees files come and go through the folder it keeps open, and
// counts only regular files (or links to them).

#include "platform/folder_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderWatch, SeesFilesComeAndGoInTheFolderItKeepsOpen) {
  testing_support::TempFolder cache("zarvex-folder-watch");
  testing_support::TempFolder other("zarvex-folder-watch-other");
  const std::string folder = cache.path().string();
  FolderWatch watch;
  EXPECT_FALSE(watch.holdsFiles(folder));
  fs::create_directories(cache.path() / ".partial");
  std::ofstream(cache.path() / ".partial" / "half.tmp") << "[";
  EXPECT_FALSE(watch.holdsFiles(folder)) << "files in a subfolder do not count";

  std::ofstream(cache.path() / "ebatch1.txt") << "[]";
  EXPECT_TRUE(watch.holdsFiles(folder));
  fs::remove(cache.path() / "ebatch1.txt");
  EXPECT_FALSE(watch.holdsFiles(folder));

  fs::create_symlink(cache.path() / ".partial" / "half.tmp", cache.path() / "link.txt");
  EXPECT_TRUE(watch.holdsFiles(folder)) << "a link counts by what it points to";

  EXPECT_FALSE(watch.holdsFiles(other.path().string())) << "another folder is opened anew";
  EXPECT_FALSE(watch.holdsFiles((cache.path() / "missing").string()));
  EXPECT_TRUE(watch.holdsFiles(folder));
}

TEST(FolderWatch, AFolderMadeAnewIsSeenAfterAReset) {
  testing_support::TempFolder root("zarvex-folder-watch");
  const fs::path cache = root.path() / "Cache";
  fs::create_directories(cache);
  FolderWatch watch;
  EXPECT_FALSE(watch.holdsFiles(cache.string()));
  fs::remove_all(cache);
  fs::create_directories(cache);
  std::ofstream(cache / "ebatch1.txt") << "[]";
  watch.reset();
  EXPECT_TRUE(watch.holdsFiles(cache.string()));
}

}  // namespace
