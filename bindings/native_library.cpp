/*
 * Turns a library name or a path into one file for dlopen, then looks up entry points through the
 * handle it gives. A bare name is completed to a file name and tried in the folder list; when no
 * folder has it, the plain file name goes to the loader, which searches by its own rules. The
 * folder list is one vector for the whole process, so replacing it affects later opens and leaves
 * loaded libraries alone.
 */
#include "bindings/native_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "engine/log.h"

namespace bindings {

namespace {

// Going up two parents from /opt/app/bin/tool gives /opt/app, hence /opt/app/lib. If the link
// cannot be read the list is empty and only the loader's search remains.
std::vector<std::string> defaultFolders() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return {(exe.parent_path().parent_path() / "lib").string()};
}

std::vector<std::string>& folders() {
  static std::vector<std::string> list = defaultFolders();
  return list;
}

// "z" becomes "libz.so", while "libz.so.1" stays as it is.
std::string fileNameFor(std::string_view name) {
  const bool isFileName = name.ends_with(".so") || name.find(".so.") != std::string_view::npos;
  return isFileName ? std::string(name) : "lib" + std::string(name) + ".so";
}

// dlerror() hands out its message once and clears it, so call this one time, right after the
// failure.
std::string loaderMessage() {
  const char* message = dlerror();
  return message ? message : "unknown reason";
}

}  // namespace

std::optional<NativeLibrary> NativeLibrary::open(std::string_view nameOrPath) {
  if (nameOrPath.empty()) {
    engine::log::error("Native library: an empty name cannot be loaded");
    return std::nullopt;
  }
  std::string file;
  if (nameOrPath.find('/') != std::string_view::npos) {
    file = std::string(nameOrPath);
  } else {
    file = fileNameFor(nameOrPath);
    for (const auto& folder : folders()) {
      // With an error code, a folder that cannot be read counts as a miss instead of throwing.
      std::error_code ec;
      const auto candidate = std::filesystem::path(folder) / file;
      if (std::filesystem::is_regular_file(candidate, ec)) {
        file = candidate.string();
        break;
      }
    }
  }
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    engine::log::error("Native library \"" + std::string(nameOrPath) +
                       "\" could not be loaded: " + loaderMessage());
    return std::nullopt;
  }
  return NativeLibrary(handle, std::string(nameOrPath), std::move(file));
}

NativeLibrary& NativeLibrary::operator=(NativeLibrary&& other) noexcept {
  // Without this test a self-move would close the library it is meant to keep.
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    name_ = std::move(other.name_);
    file_ = std::move(other.file_);
  }
  return *this;
}

NativeLibrary::~NativeLibrary() {
  if (handle_) dlclose(handle_);
}

void* NativeLibrary::symbol(std::string_view symbolName) const {
  if (!handle_) {
    engine::log::error("Native library \"" + name_ + "\" is closed; no entry point \"" +
                       std::string(symbolName) + "\"");
    return nullptr;
  }
  dlerror();
  // dlsym needs a terminated string, which a string_view does not promise, hence the copy.
  void* address = dlsym(handle_, std::string(symbolName).c_str());
  if (!address) {
    engine::log::error("Native library \"" + name_ + "\" has no entry point \"" +
                       std::string(symbolName) + "\": " + loaderMessage());
  }
  return address;
}

const std::vector<std::string>& nativeLibraryFolders() { return folders(); }
void setNativeLibraryFolders(std::vector<std::string> list) { folders() = std::move(list); }

}  // namespace bindings
