#include "platform/folder_watch.h"

#include <fcntl.h>
#include <sys/stat.h>

FolderWatch::~FolderWatch() { reset(); }

void FolderWatch::reset() {
  if (dir_) ::closedir(dir_);
  dir_ = nullptr;
}

bool FolderWatch::holdsFiles(const std::string& folder) {
  if (dir_ && folder != folder_) reset();
  if (!dir_) {
    dir_ = ::opendir(folder.c_str());
    if (!dir_) return false;
    folder_ = folder;
  } else {
    ::rewinddir(dir_);
  }
  while (const dirent* entry = ::readdir(dir_)) {
    if (entry->d_type == DT_REG) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) continue;
    // Some file systems do not say, and a link counts by what it points to; ask the entry.
    struct stat info {};
    if (::fstatat(::dirfd(dir_), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode))
      return true;
  }
  return false;
}
