#pragma once
// The build list: scenes by index and name, each a function that builds its objects.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;

struct SceneEntry {
  std::string name;
  // Creates the scene's objects; their hooks run after it returns, in hierarchy order.
  std::function<void(World&)> build;
};

class SceneList {
 public:
  SceneList() = default;
  explicit SceneList(std::vector<SceneEntry> scenes) : scenes_(std::move(scenes)) {}
  void add(std::string name, std::function<void(World&)> build) {
    scenes_.push_back({std::move(name), std::move(build)});
  }
  int count() const { return static_cast<int>(scenes_.size()); }
  const SceneEntry* at(int index) const {
    return index >= 0 && index < count() ? &scenes_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::optional<int> indexOf(std::string_view name) const {
    for (int i = 0; i < count(); ++i)
      if (scenes_[static_cast<std::size_t>(i)].name == name) return i;
    return std::nullopt;
  }

 private:
  std::vector<SceneEntry> scenes_;
};

}  // namespace engine
