/*
 * Keeps one list of enabled raycasters per world, held in the world's services: the enable hook
 * appends to it, the disable hook removes from it, and both lookups read it without changing it.
 */
#include "engine/ui/base_raycaster.h"

#include <algorithm>

#include "engine/world.h"

namespace engine::ui {
namespace {

// A world's enabled raycasters; references, so a destroyed one can never be reached.
struct EnabledRaycasters {
  std::vector<Ref<BaseRaycaster>> list;
};

std::vector<Ref<BaseRaycaster>>& enabledList(World& world) {
  return world.services().kept<EnabledRaycasters>().list;
}

}  // namespace

// Compares addresses only and never reads through `component`; null gives null.
BaseRaycaster* BaseRaycaster::enabledRaycaster(World& world, const Component* component) {
  for (const Ref<BaseRaycaster>& r : enabledList(world))
    if (BaseRaycaster* raycaster = r.get(); raycaster == component && raycaster) return raycaster;
  return nullptr;
}

// The result is a separate list, so enabling or disabling raycasters while walking it is fine, but
// its raw pointers do not outlast a destroyed raycaster.
std::vector<BaseRaycaster*> BaseRaycaster::enabledIn(World& world) {
  std::vector<BaseRaycaster*> enabled;
  for (const Ref<BaseRaycaster>& r : enabledList(world))
    if (BaseRaycaster* raycaster = r.get()) enabled.push_back(raycaster);
  return enabled;
}

void BaseRaycaster::onEnable() {
  auto& list = enabledList(world());
  // Removing this raycaster's own entry first rules out duplicates and puts it last, which keeps
  // the list in enabling order; entries of destroyed raycasters go too.
  std::erase_if(list, [this](const Ref<BaseRaycaster>& r) { return !r || r.get() == this; });
  list.emplace_back(this);
}

void BaseRaycaster::onDisable() {
  std::erase_if(enabledList(world()),
                [this](const Ref<BaseRaycaster>& r) { return !r || r.get() == this; });
}

}  // namespace engine::ui
