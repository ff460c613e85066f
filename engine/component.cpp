/*
 * Connects a component to the services of its object's world. Delayed calls and routines are
 * forwarded to the world's scheduler and routine runner, with the component passed along as owner
 * where one is needed. Outside a world, queries answer false, cancelling does nothing, and
 * starting a routine logs an error. Switching the component on or off runs the matching hook
 * through the world, guarded by flags that keep the hooks paired.
 */
#include "engine/component.h"

#include <string>

#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/type_name.h"
#include "engine/world.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

// Call only while inWorld() is true; the pointers are followed without a check.
World& Component::world() const { return *object_->world(); }

bool Component::inWorld() const { return object_ && object_->world(); }

void Component::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before creation only the flag is stored, and no hook runs from here.
  if (!inWorld() || !created_) return;
  if (enabled && isActiveAndEnabled() && !enableHookRan_) world().runEnable(*this);
  // The test is whether the enable hook ran, not whether the object is active, so a component that
  // was never enabled gets no disable hook.
  if (!enabled && enableHookRan_) world().runDisable(*this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy();
}

bool Component::callLater(std::string_view name, double delaySeconds) {
  if (!inWorld()) return false;
  return world().calls().schedule(*this, name, delaySeconds, 0.0, false);
}

bool Component::callRepeating(std::string_view name, double delaySeconds, double intervalSeconds) {
  if (!inWorld()) return false;
  return world().calls().schedule(*this, name, delaySeconds, intervalSeconds, true);
}

void Component::cancelCalls(std::string_view name) {
  if (inWorld()) world().calls().cancel(*this, name);
}

void Component::cancelAllCalls() {
  if (inWorld()) world().calls().cancelAll(*this);
}

bool Component::isCallPending(std::string_view name) const {
  return inWorld() && world().calls().pending(*this, name);
}

bool Component::isAnyCallPending() const { return inWorld() && world().calls().anyPending(*this); }

bool Component::callNow(std::string_view name) {
  const NamedOperation* op = findOperation(operations(), name);
  if (!op) {
    log::error(typeName(*this) + " has no operation named \"" + std::string(name) + "\"");
    return false;
  }
  // This runs directly, without the scheduler, so it also works outside a world. The result says
  // only that the name was found.
  guardedCall(name, [&] { op->call(*this); });
  return true;
}

RoutineRef Component::startRoutine(Routine routine) {
  if (!inWorld()) {
    log::error("A routine of " + typeName(*this) + " cannot start outside a world");
    return {};
  }
  // Only the object's state counts here: a disabled component on an active object may still start
  // routines.
  if (!object_->activeInHierarchy()) {
    log::error("A routine of " + typeName(*this) + " cannot start: \"" + object_->name() +
               "\" is inactive");
    return {};
  }
  return world().routines().start(*this, std::move(routine));
}

void Component::stopRoutine(const RoutineRef& routine) {
  if (inWorld()) world().routines().stop(routine);
}

void Component::stopAllRoutines() {
  if (inWorld()) world().routines().stopAll(*this);
}

void Component::onRenderImage(render::RenderTexture&, render::RenderTexture&) {}

}  // namespace engine
