#pragma once
// Finding a component in the loaded scenes the way the system asks for it: the first one on an
// active object, in scene order, whether the component itself is enabled or not (the callers
// test that themselves when it matters).

#include "engine/object.h"
#include "engine/world.h"

template <class T>
T* firstInLoadedScenes(const engine::World& world) {
  T* found = nullptr;
  world.visitObjects(engine::Inactive::Exclude, [&](const engine::Object& o) {
    found = o.getComponent<T>();
    return found == nullptr;
  });
  return found;
}
