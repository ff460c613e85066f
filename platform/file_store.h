#pragma once
// Whole-file reads and writes for the client's files (the device token, event batches, the
// localization cache). A write is atomic: the bytes go to a temporary file, are flushed to the
// disk, and the temporary file is renamed over the target, so a reader (or the next run after a
// crash) sees either the old file or the whole new one, never a part. Any thread; two threads
// never write the same path at once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct FileWriteOptions {
  // Permission bits of the new file, e.g. owner_read | owner_write for the device token.
  std::filesystem::perms permissions =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  // Where the temporary file is made; it must be on the target's file system. Empty: the
  // target's own folder. After a crash it may hold a leftover temporary file, for its owner to
  // clear.
  std::filesystem::path temporaryFolder;
};

// Empty on success; otherwise what failed, naming the path (the target is left as it was and
// the temporary file is removed).
std::string writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                const FileWriteOptions& options = {});

// The whole file, or none when it cannot be read (`error`, when given, says why).
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::string* error = nullptr);
