#include "engine/ui/base_raycaster.h"

#include <algorithm>

namespace engine::ui {
namespace {

// The enabled raycasters of every world; references, so a destroyed one can never be reached.
std::vector<Ref<BaseRaycaster>>& enabledList() {
  static std::vector<Ref<BaseRaycaster>> list;
  return list;
}

}  // namespace

BaseRaycaster* BaseRaycaster::enabledRaycaster(const Component* component) {
  for (const Ref<BaseRaycaster>& r : enabledList())
    if (BaseRaycaster* raycaster = r.get(); raycaster == component && raycaster) return raycaster;
  return nullptr;
}

void BaseRaycaster::onEnable() {
  auto& list = enabledList();
  std::erase_if(list, [this](const Ref<BaseRaycaster>& r) { return !r || r.get() == this; });
  list.emplace_back(this);
}

void BaseRaycaster::onDisable() {
  std::erase_if(enabledList(), [this](const Ref<BaseRaycaster>& r) { return !r || r.get() == this; });
}

}  // namespace engine::ui
