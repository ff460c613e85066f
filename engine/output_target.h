#pragma once
// The check every writer of a user-named output makes before it writes: an output is written by
// renaming a finished temporary file over it, which would replace a device node or a FIFO with
// a regular file, and replace a symbolic link rather than write where it points. So the target
// must be absent or of the kind written (a regular file, or a folder); a symbolic link is
// refused, not followed, since what it names is not what the user named.

#include <filesystem>
#include <string>

namespace engine {

enum class OutputKind { File, Folder };

// Empty when `path` may be written as an output of `kind`; otherwise why not, naming the path.
std::string refusedOutput(const std::filesystem::path& path, OutputKind kind = OutputKind::File);

}  // namespace engine
