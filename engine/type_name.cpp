/*
 * Turns mangled type names into short class names for log and error messages.
 */
#include "engine/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/ref.h"

namespace engine {

std::string typeName(const std::type_info& type) {
  int status = 0;
  // The demangler returns a malloc buffer, hence std::free; if it fails, the raw name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Keep the class itself: namespaces and template arguments say nothing in a log line.
  if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  // Template arguments must be gone by now, or rfind would stop at a "::" inside them; engine::Ref
  // becomes Ref.
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void throwMissingReference(const std::type_info& type) {
  throw MissingReference("The " + typeName(type) +
                         " has been destroyed but is still being accessed through a reference");
}

}  // namespace engine
