#include "platform/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/guid.h"

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno);
}

// The rename is durable only once the folder's own entry list is on the disk.
void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const FileWriteOptions& options) {
  const std::filesystem::path folder =
      options.temporaryFolder.empty() ? path.parent_path() : options.temporaryFolder;
  // Appended step by step: g++ 12 at -O3 warns falsely on a chain of string additions.
  std::string name = ".";
  name.append(path.filename().string()).append(".").append(newGuid()).append(".tmp");
  const std::filesystem::path temporary = folder / name;
  const auto mode = static_cast<mode_t>(options.permissions & std::filesystem::perms::mask);

  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return failure("cannot create", temporary);
  std::string error;
  // The umask may have taken bits away; set exactly what was asked, no more.
  if (::fchmod(fd, mode) != 0) error = failure("cannot set the permissions of", temporary);
  std::size_t written = 0;
  while (error.empty() && written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = failure("cannot write", temporary);
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (error.empty() && ::fsync(fd) != 0) error = failure("cannot flush", temporary);
  if (::close(fd) != 0 && error.empty()) error = failure("cannot close", temporary);
  if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
    error = failure("cannot move the new content into", path);
  if (!error.empty()) {
    ::unlink(temporary.c_str());
    return error;
  }
  // Only the target's folder: a crash can at worst bring the temporary file's old entry back in
  // a temporary folder of its own, a leftover its owner clears (the event cache does at Init).
  syncFolder(path.parent_path());
  return {};
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = failure("cannot open", path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    if (error) *error = failure("cannot read", path);
    return std::nullopt;
  }
  return std::move(text).str();
}
