#pragma once
// Resources by path ("ZarvexResources/VRSensor"): templates, texts, textures and whatever else a
// scene registers. A path holds one resource of one type; an unknown path, or one holding another
// type, gives none and an error in the log.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "engine/log.h"

namespace engine {

class Resources {
 public:
  template <class T>
  void add(std::string path, std::shared_ptr<T> resource) {
    entries_[std::move(path)] = {std::type_index(typeid(T)), std::move(resource)};
  }
  template <class T>
  std::shared_ptr<T> load(std::string_view path) const {
    auto it = entries_.find(std::string(path));
    if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) {
      log::error("Resource not found: \"" + std::string(path) + "\"");
      return nullptr;
    }
    return std::static_pointer_cast<T>(it->second.resource);
  }
  bool contains(std::string_view path) const { return entries_.count(std::string(path)) > 0; }
  void remove(std::string_view path) { entries_.erase(std::string(path)); }

 private:
  struct Entry {
    std::type_index type = std::type_index(typeid(void));
    std::shared_ptr<void> resource;
  };
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace engine
