#pragma once
// A scene object: a name, a tag, a layer, an active flag, a transform and components. Objects
// live in a world (the scene) or stand alone as templates that are copied into a world.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/transform.h"

namespace engine {

class World;

// Whether searches also visit inactive objects.
enum class Inactive { Exclude, Include };

enum class MessageReceiver { Required, Optional };

class Object final : public Lifetime {
 public:
  // A stand-alone object to be used as a template (resources, copies); its hooks never run.
  static std::unique_ptr<Object> makeTemplate(std::string name);
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  // A layer number 0 .. 31 (see engine/layers.h); others are refused with an error.
  int layer() const { return layer_; }
  void setLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Runs the enable or disable hooks of the components whose activity changes; deactivating
  // stops their routines.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World* world() const { return world_; }
  bool isTemplate() const { return world_ == nullptr; }
  // True from a destroy request on; the object still answers until the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }

  // A new child object at the local origin.
  Object& addChild(std::string name);

  // In a world the component's creation hook (and enable hook, when active) runs before this
  // returns, and its first-active hook at the start of the next frame.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    attach(std::move(component));
    return ref;
  }

  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first in child order.
  template <class T>
  T* getComponentInChildren(Inactive inactive = Inactive::Exclude) const {
    T* found = nullptr;
    visit(inactive, [&](const Object& o) {
      found = o.getComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(Inactive inactive = Inactive::Exclude) const {
    std::vector<T*> out;
    visit(inactive, [&](const Object& o) {
      for (T* t : o.getComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object first, then its parents up to the root.
  template <class T>
  T* getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (T* found = t->object().getComponent<T>()) return found;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the operation `name` on every component of this object that declares it; returns how
  // many did. With no receiver and MessageReceiver::Required an error is logged.
  int sendMessage(std::string_view name, MessageReceiver receiver = MessageReceiver::Required);

  // Depth-first over this object and its descendants; `f` returns false to stop. Inactive
  // subtrees are skipped unless asked for.
  template <class F>
  bool visit(Inactive inactive, F&& f) const {
    if (inactive == Inactive::Exclude && !activeInHierarchy_) return true;
    if (!f(*this)) return false;
    for (auto& child : transform_.children_)
      if (!child->visit(inactive, f)) return false;
    return true;
  }

 private:
  friend class World;
  friend class Transform;
  friend class Component;

  Object(World* world, std::string name);
  void attach(std::unique_ptr<Component> component);
  // A deep copy of this tree for `world`, recording original -> copy in `map`.
  std::unique_ptr<Object> copyTree(World* world, ReferenceMap& map) const;
  void refreshActiveInHierarchy(bool parentActive);

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  bool survivesSceneChange_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Original -> copy, for the objects and components of one copy operation; components use it in
// remapReferences() so that references inside a copied tree lead into the copy.
class ReferenceMap {
 public:
  void add(const Lifetime* original, Lifetime* copy) { map_[original] = copy; }
  template <class T>
  void remap(Ref<T>& ref) const {
    T* target = ref.get();
    if (!target) return;
    if (auto it = map_.find(asLifetime(target)); it != map_.end())
      ref = Ref<T>(dynamic_cast<T*>(it->second));
  }
  void remap(Ref<Transform>& ref) const;

 private:
  template <class T>
  static const Lifetime* asLifetime(T* p) {
    return static_cast<const Lifetime*>(p);
  }
  std::unordered_map<const Lifetime*, Lifetime*> map_;
};

}  // namespace engine
