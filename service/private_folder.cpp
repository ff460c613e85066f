#include "service/private_folder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/log.h"

namespace service {

namespace {

constexpr std::string_view kPrefix = "zarvex-service-";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX

// The PID in a name made by makePrivateFolder, or 0 for any other name.
pid_t ownerPid(std::string_view name) {
  if (!name.starts_with(kPrefix)) return 0;
  name.remove_prefix(kPrefix.size());
  auto dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != kRandomPart) return 0;
  for (char c : name.substr(dash + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  }
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  return error == std::errc{} && end == name.data() + dash && pid > 0 ? pid : 0;
}

void removeStaleFolders(const std::filesystem::path& parent) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    pid_t pid = ownerPid(entry.path().filename().string());
    struct stat info {};
    if (pid == 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running, or not ours to ask
    std::error_code ignored;
    if (std::filesystem::remove_all(entry.path(), ignored) != static_cast<std::uintmax_t>(-1)) {
      engine::log::info("service: removed " + entry.path().string() +
                        ", left by a run that ended without stopping");
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& parent) {
  removeStaleFolders(parent);
  std::string pattern =
      (parent / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace service
