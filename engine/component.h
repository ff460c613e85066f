#pragma once
// The base of every component. A component belongs to one object; the frame loop calls its
// hooks (each optional) in the order written in engine/frame_order.h. Components are copied
// with their object (templates, copies of scene objects): a copy carries the settings, never the
// identity, the hook state or the pending calls of the original.

#include <memory>
#include <span>
#include <string_view>

#include "engine/named_operation.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace engine {

class Collider;
class Object;
class ReferenceMap;
namespace render { class RenderTexture; }
class Transform;
class World;

class Component : public Lifetime {
 public:
  Component() = default;
  Component(const Component& other) : Lifetime(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  Object& object() const { return *object_; }
  Transform& transform() const;
  // The world the object lives in. Components of a template have none: their hooks never run.
  World& world() const;
  bool inWorld() const;

  bool enabled() const { return enabled_; }
  // Disabling stops the per-frame calls and runs the disable hook; routines and delayed calls
  // go on (deactivating the object stops routines, destroying it ends everything).
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Delayed and repeating calls of this component's named operations, in game seconds. A name
  // the component does not declare logs an error and schedules nothing.
  bool callLater(std::string_view name, double delaySeconds);
  bool callRepeating(std::string_view name, double delaySeconds, double intervalSeconds);
  void cancelCalls(std::string_view name);
  void cancelAllCalls();
  bool isCallPending(std::string_view name) const;
  bool isAnyCallPending() const;
  // Runs a named operation now; false (and an error in the log) if there is none by that name.
  bool callNow(std::string_view name);

  // Runs `routine` at once until its first wait; the frame loop resumes it from then on. A
  // component whose object is inactive cannot start routines (logged, nothing runs).
  RoutineRef startRoutine(Routine routine);
  void stopRoutine(const RoutineRef& routine);
  void stopAllRoutines();

  // The operations this component answers by name; declared once per type with static storage.
  virtual std::span<const NamedOperation> operations() const { return {}; }
  virtual std::unique_ptr<Component> clone() const = 0;
  // After a copy, points references that led into the original tree at the copied tree.
  virtual void remapReferences(const ReferenceMap&) {}

 protected:
  virtual void onCreate() {}
  virtual void onEnable() {}
  // First active: once in the component's life, before its first per-frame call.
  virtual void onStart() {}
  virtual void onUpdate() {}
  virtual void onLateUpdate() {}
  // After a camera on this object rendered: draw `source` into `destination`.
  virtual void onRenderImage(render::RenderTexture& source, render::RenderTexture& destination);
  virtual bool hasRenderImageHook() const { return false; }
  virtual void onGui() {}
  virtual void onTriggerEnter(Collider& other) { (void)other; }
  virtual void onTriggerExit(Collider& other) { (void)other; }
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onApplicationQuit() {}

 private:
  friend class Object;
  friend class World;
  friend class Physics;
  friend class RenderImageHooks;

  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enableHookRan_ = false;
  bool started_ = false;
  bool destroyRequested_ = false;
};

// The base for concrete components: gives them copying for templates and object copies.
//   class Lever final : public engine::ComponentBase<Lever> { ... };
template <class Derived, class Base = Component>
class ComponentBase : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine
