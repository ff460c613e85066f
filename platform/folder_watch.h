#pragma once
// Whether a folder holds a regular file, looked up without allocating once the folder is open:
// the usage events look into their cache folder every few seconds for the whole session, and
// nearly always find it empty. The folder stays open between looks and is read again from its
// start each time, which sees it as it is now. Main thread.

#include <dirent.h>

#include <string>

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  // A copy (of a component that holds one) starts closed.
  FolderWatch(const FolderWatch&) {}
  FolderWatch& operator=(const FolderWatch& other) {
    if (this != &other) reset();
    return *this;
  }

  // True when `folder` holds at least one regular file (subfolders do not count). A folder
  // that cannot be opened holds none; another folder than the last one is opened anew.
  bool holdsFiles(const std::string& folder);
  // Closes the folder, so the next look opens it again (after it was made anew).
  void reset();

 private:
  DIR* dir_ = nullptr;
  std::string folder_;
};
