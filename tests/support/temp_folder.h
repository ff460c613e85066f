#pragma once
// A fresh folder under the system's temporary folder, made at once under a name nobody else has
// (mkdtemp: readable by its owner only), and removed with everything in it when the owner goes,
// unless kept. `stem` starts its name, so a folder a crashed run left behind says whose it was.

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace testing_support {

class TempFolder {
 public:
  // Throws std::runtime_error, with the reason, when no folder can be made.
  explicit TempFolder(const std::string& stem = "zarvex-test") {
    std::string why;
    if (!make(stem, why)) throw std::runtime_error(why);
  }
  // None, with the reason in `why`, when no folder can be made.
  static std::optional<TempFolder> tryMake(const std::string& stem, std::string& why) {
    TempFolder folder(Unmade{});
    if (!folder.make(stem, why)) return std::nullopt;
    return folder;
  }
  ~TempFolder() { remove(); }
  TempFolder(TempFolder&& other) noexcept
      : path_(std::exchange(other.path_, {})), kept_(other.kept_) {}
  TempFolder& operator=(TempFolder&& other) noexcept {
    if (this != &other) {
      remove();
      path_ = std::exchange(other.path_, {});
      kept_ = other.kept_;
    }
    return *this;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder and what is in it in place, to be looked at after a failure.
  void keep() { kept_ = true; }

 private:
  struct Unmade {};
  explicit TempFolder(Unmade) {}

  bool make(const std::string& stem, std::string& why) {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
      why = "no temporary folder: " + error.message();
      return false;
    }
    std::string pattern = (base / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
      why = "cannot make a folder " + pattern + ": " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    return true;
  }
  void remove() {
    if (path_.empty() || kept_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace testing_support
