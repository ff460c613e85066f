#pragma once
// Readable class names for log lines ("ZarvexAPI:Init"): the demangled name without namespaces.

#include <string>
#include <typeinfo>

namespace engine {

std::string typeName(const std::type_info& type);

template <class T>
std::string typeName(const T& value) {
  return typeName(typeid(value));
}

}  // namespace engine
