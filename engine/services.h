#pragma once
// Per-world services that layers above the engine core attach (the renderer, the GUI overlay,
// the audio device), found by type. The core cannot name those types, so this is
// how a component reaches them without a process-wide pointer: world().services().get<Gui>().
// A layer's own per-world state with no other owner (hook slots, registries) is kept here too
// (kept<T>()), so two worlds alive at once never share it.

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class Services {
 public:
  // Attaches `service` under its type, replacing an earlier one of the same type. A type that
  // names `ServiceInterface` (an interface a lower layer looks it up by, since that layer cannot
  // name the type itself) is attached under that interface too. The caller keeps ownership and
  // detaches it (or lets the world go) before it dies.
  template <class T>
  void attach(T& service) {
    detach<T>();
    entries_.emplace_back(std::type_index(typeid(T)), &service);
    if constexpr (requires { typename T::ServiceInterface; })
      attach<typename T::ServiceInterface>(service);
  }
  template <class T>
  void detach() {
    std::erase_if(entries_, [](const auto& e) { return e.first == std::type_index(typeid(T)); });
    if constexpr (requires { typename T::ServiceInterface; })
      detach<typename T::ServiceInterface>();
  }
  // None when nothing of that type is attached (for example no renderer in a logic-only run).
  template <class T>
  T* get() const {
    for (const auto& [type, service] : entries_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(service);
    return nullptr;
  }

  // The `T` this world keeps for itself: value-initialised on first use, gone with the world.
  // Apart from the attached services (get<T>() does not see it).
  template <class T>
  T& kept() {
    for (const auto& [type, state] : kept_)
      if (type == std::type_index(typeid(T))) return *static_cast<T*>(state.get());
    auto made = std::make_shared<T>();
    T& state = *made;
    kept_.emplace_back(std::type_index(typeid(T)), std::move(made));
    return state;
  }

 private:
  std::vector<std::pair<std::type_index, void*>> entries_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> kept_;
};

}  // namespace engine
