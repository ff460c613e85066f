/*
 * Builds and changes a tree of objects, each owning its components and, through its transform, its
 * children. Activity flows down the tree: an object is active only when its own flag is set and
 * its parent is active. copyTree duplicates a subtree and records objects and components with
 * their copies in a ReferenceMap, whose remap then redirects references from originals to copies.
 */
#include "engine/object.h"

#include <string>

#include "engine/guarded_call.h"
#include "engine/layers.h"
#include "engine/log.h"
#include "engine/world.h"

namespace engine {

Object::Object(World* world, std::string name)
    : world_(world), name_(std::move(name)), transform_(*this) {}

Object::~Object() {
  // Children first, then components: each dies with its lifetime token, so every reference to
  // them reads none from here on.
  transform_.children_.clear();
  components_.clear();
}

std::unique_ptr<Object> Object::makeTemplate(std::string name) {
  // A null world_ keeps a template, and children added to it, out of world registration and
  // activity notices.
  return std::unique_ptr<Object>(new Object(nullptr, std::move(name)));
}

void Object::setLayer(int layer) {
  if (layer < 0 || layer >= kLayerCount) {
    log::error("Layer " + std::to_string(layer) + " is out of range 0 .. 31 for \"" + name_ + "\"");
    return;
  }
  layer_ = layer;
}

void Object::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // Saved before the refresh overwrites it; under an inactive parent the effective state stays
  // false either way.
  const bool wasActive = activeInHierarchy_;
  const Transform* parent = transform_.parent();
  refreshActiveInHierarchy(parent ? parent->object().activeInHierarchy_ : true);
  if (world_) world_->activityChanged(*this, wasActive);
}

void Object::refreshActiveInHierarchy(bool parentActive) {
  activeInHierarchy_ = parentActive && activeSelf_;
  for (auto& child : transform_.children_) child->refreshActiveInHierarchy(activeInHierarchy_);
}

Object& Object::addChild(std::string name) {
  auto child = std::unique_ptr<Object>(new Object(world_, std::move(name)));
  child->transform_.parent_ = &transform_;
  child->refreshActiveInHierarchy(activeInHierarchy_);
  // Taken before the move empties child; the object itself stays put.
  Object& ref = *child;
  transform_.children_.push_back(std::move(child));
  return ref;
}

void Object::attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  if (world_) {
    world_->registerComponent(c);
    // While buildDepth_ is not 0, the component is only registered here, not created and enabled.
    if (world_->buildDepth_ == 0) world_->createAndEnable(c);
  }
}

// Neither registers the clones with the world nor recomputes activeInHierarchy_. The map is
// complete only once the outermost call returns, so remap references after that, not during the
// copy.
std::unique_ptr<Object> Object::copyTree(World* world, ReferenceMap& map) const {
  auto copy = std::unique_ptr<Object>(new Object(world, name_));
  copy->tag_ = tag_;
  copy->layer_ = layer_;
  copy->activeSelf_ = activeSelf_;
  copy->transform_.localPosition_ = transform_.localPosition_;
  copy->transform_.localRotation_ = transform_.localRotation_;
  copy->transform_.localScale_ = transform_.localScale_;
  map.add(this, copy.get());
  for (auto& c : components_) {
    auto clone = c->clone();
    clone->object_ = copy.get();
    map.add(c.get(), clone.get());
    copy->components_.push_back(std::move(clone));
  }
  for (auto& child : transform_.children_) {
    auto childCopy = child->copyTree(world, map);
    childCopy->transform_.parent_ = &copy->transform_;
    copy->transform_.children_.push_back(std::move(childCopy));
  }
  return copy;
}

int Object::sendMessage(std::string_view name, MessageReceiver receiver) {
  int received = 0;
  // A handler may add components to this object; index so that growth is safe.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    // The size is read anew each round, so a component added by a handler also gets the message.
    Component* c = components_[i].get();
    if (const NamedOperation* op = findOperation(c->operations(), name)) {
      ++received;
      guardedCall(name, [&] { op->call(*c); });
    }
  }
  if (received == 0 && receiver == MessageReceiver::Required)
    log::error("Message \"" + std::string(name) + "\" to \"" + name_ + "\" has no receiver");
  return received;
}

// copyTree maps objects, not transforms, so the lookup goes through the owning object. A target
// outside the copied tree is not found and keeps its reference.
void ReferenceMap::remap(Ref<Transform>& ref) const {
  Transform* target = ref.get();
  if (!target) return;
  if (auto it = map_.find(&target->object()); it != map_.end())
    ref = Ref<Transform>(&static_cast<Object*>(it->second)->transform());
}

}  // namespace engine
