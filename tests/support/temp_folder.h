#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends. `stem` starts its name, so a folder a crashed test left behind says whose
// it was.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testing_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& stem = "zarvex-test") {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            (stem + "-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace testing_support
