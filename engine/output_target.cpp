/*
 * Judges a path by its own file type, without following symbolic links, and words the refusal when
 * an output may not go there.
 */
#include "engine/output_target.h"

#include <system_error>

namespace engine {

std::string refusedOutput(const std::filesystem::path& path, OutputKind kind) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // Tested ahead of the error code: a missing path is free to write, yet the query can report its
  // absence as an error too.
  if (status.type() == fs::file_type::not_found) return {};
  const std::string named = "\"" + path.string() + "\"";
  if (error) return named + " cannot be looked at (" + error.message() + ")";
  switch (status.type()) {
    case fs::file_type::regular:
      if (kind == OutputKind::File) return {};
      return named + " is a file, not a folder";
    case fs::file_type::directory:
      if (kind == OutputKind::Folder) return {};
      return named + " is a folder";
    case fs::file_type::symlink:
      return named + " is a symbolic link; name its target instead";
    default:
      return named + " exists and is not a regular " +
             (kind == OutputKind::File ? std::string("file") : std::string("folder")) +
             " (a device, FIFO or socket); it is left alone";
  }
}

}  // namespace engine
