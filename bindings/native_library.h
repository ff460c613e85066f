#pragma once
// Native libraries loaded at run time and their C entry points, as the system calls a vendor's
// sensor library. Loading binds every symbol at once and keeps the library's symbols to itself
// (RTLD_NOW | RTLD_LOCAL), so a library that cannot be fully bound fails here, not mid-frame.
//
// A library that cannot be loaded, or an entry point it does not have, writes one error line
// and gives no value; nothing throws. Opening the same file twice gives the same loaded copy
// (the dynamic loader counts the opens), so a simulation and the system share its state.
// Handles are move-only and close the library when destroyed.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace bindings {

class NativeLibrary {
 public:
  // `nameOrPath`: a path (anything with a "/") is loaded as it is. A bare name is the library's
  // name, "ling_sensors" for "libling_sensors.so" (a name already ending in ".so" or holding
  // ".so." is the file name itself); it is looked for in `nativeLibraryFolders()` in order,
  // then by the dynamic loader's own search.
  static std::optional<NativeLibrary> open(std::string_view nameOrPath);

  NativeLibrary(NativeLibrary&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)),
        name_(std::move(other.name_)),
        file_(std::move(other.file_)) {}
  NativeLibrary& operator=(NativeLibrary&& other) noexcept;
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // As given to `open`.
  const std::string& name() const { return name_; }
  // The file handed to the loader.
  const std::string& file() const { return file_; }

  // The entry point as a function of type `Fn`, e.g. entryPoint<int32_t(float*)>("f"); null
  // when the library has no such symbol. The type is the caller's promise: C has no way to
  // check it.
  template <class Fn>
  requires std::is_function_v<Fn> Fn* entryPoint(std::string_view symbolName) const {
    return reinterpret_cast<Fn*>(symbol(symbolName));
  }

 private:
  NativeLibrary(void* handle, std::string name, std::string file)
      : handle_(handle), name_(std::move(name)), file_(std::move(file)) {}
  void* symbol(std::string_view symbolName) const;

  void* handle_ = nullptr;
  std::string name_;
  std::string file_;
};

// Folders searched, in order, for a library given by name; by default the "lib" folder beside
// the executable's own folder ("<folder of the executable>/../lib"), where the build puts the
// shared libraries, as an app's native-library folder on a phone.
const std::vector<std::string>& nativeLibraryFolders();
void setNativeLibraryFolders(std::vector<std::string> folders);

}  // namespace bindings
