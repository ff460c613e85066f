#pragma once
// The listeners of a UI event (a button's click, a toggle's change, an input field's end of
// editing): functions called in the order they were added, each with the event's arguments.
//
// Two kinds. A runtime listener is any function; it belongs to the running scene and is not
// copied when the control's object is copied (a copy starts without runtime listeners, so it
// never calls into the original's captured state). A persistent listener is a component and
// one of its member functions, the way scene content binds a control to a handler; it is
// copied with the control and, when the component lies in the copied tree, leads to the copy's
// component. A persistent listener whose component is gone is skipped.
//
// A listener that fails (throws) is logged as a failed step and the others still run.
// Listeners added while the event runs are first called the next time; listeners removed while
// it runs are not called any more. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/guarded_call.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace engine::ui {

template <class... Args>
class Listeners {
 public:
  using Id = std::uint64_t;

  Listeners() = default;
  // Persistent listeners only; see above.
  Listeners(const Listeners& other) : persistent_(other.persistent_) {}
  Listeners& operator=(const Listeners& other) {
    if (this != &other) {
      persistent_ = other.persistent_;
      runtime_.clear();
    }
    return *this;
  }

  // Returns an id for removeListener.
  Id addListener(std::function<void(Args...)> listener) {
    const Id id = nextId_++;
    runtime_.push_back({id, std::move(listener)});
    return id;
  }
  void removeListener(Id id) {
    for (auto& entry : runtime_)
      if (entry.id == id) entry.call = nullptr;
    compact();
  }
  // Removes the runtime listeners; persistent ones stay, as they are part of the scene.
  void removeAllListeners() {
    for (auto& entry : runtime_) entry.call = nullptr;
    compact();
  }

  template <class C>
  void addPersistentListener(C& target, void (C::*member)(Args...)) {
    persistent_.push_back(
        {Ref<Component>(static_cast<Component*>(&target)),
         [member](Component& c, Args... args) { (static_cast<C&>(c).*member)(args...); }});
  }
  void removeAllPersistentListeners() { persistent_.clear(); }

  std::size_t listenerCount() const {
    std::size_t n = persistent_.size();
    for (const auto& entry : runtime_)
      if (entry.call) ++n;
    return n;
  }

  // Persistent listeners first (they are part of the scene), then runtime ones.
  void invoke(Args... args) {
    ++invoking_;
    const std::size_t persistentCount = persistent_.size();
    for (std::size_t i = 0; i < persistentCount && i < persistent_.size(); ++i) {
      Component* target = persistent_[i].target.get();
      if (!target) continue;
      auto call = persistent_[i].call;
      guardedCall("UI event listener", [&] { call(*target, args...); });
    }
    const std::size_t runtimeCount = runtime_.size();
    for (std::size_t i = 0; i < runtimeCount; ++i) {
      if (!runtime_[i].call) continue;
      // A copy, so a listener that removes itself does not destroy the function it runs in.
      auto call = runtime_[i].call;
      guardedCall("UI event listener", [&] { call(args...); });
    }
    --invoking_;
    compact();
  }

  // For the owning component's remapReferences.
  void remapReferences(const ReferenceMap& map) {
    for (auto& entry : persistent_) map.remap(entry.target);
  }

 private:
  struct Runtime {
    Id id;
    std::function<void(Args...)> call;
  };
  struct Persistent {
    Ref<Component> target;
    std::function<void(Component&, Args...)> call;
  };

  void compact() {
    if (invoking_ == 0) std::erase_if(runtime_, [](const Runtime& e) { return !e.call; });
  }

  std::vector<Persistent> persistent_;
  std::vector<Runtime> runtime_;
  Id nextId_ = 1;
  int invoking_ = 0;
};

}  // namespace engine::ui
