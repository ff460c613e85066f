/*
 * Keeps started routines in a list of slots, resumes those whose wait is over, and destroys a
 * routine when it finishes or is stopped. A routine writes its wait into its promise as it
 * suspends; the two phase functions pass over the slots, test that wait and resume the due ones.
 * An ended routine leaves an empty slot, and routines waiting on it are resumed at once. Slots are
 * addressed by index and removed only when no resumption or phase is in progress, so indexes stay
 * valid while routines start and stop one another.
 */
#include "engine/routine_scheduler.h"

#include <string>

#include "engine/component.h"
#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/type_name.h"

namespace engine {

namespace detail {
std::int64_t schedulerFrame(const RoutineScheduler& scheduler) { return scheduler.frame(); }
double schedulerGameTime(const RoutineScheduler& scheduler) { return scheduler.gameTime(); }
}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
  for (auto& slot : slots_)
    if (slot.handle) {
      // A RoutineRef can outlive the scheduler, so the status must say ended; routines waiting on
      // this one are not resumed here.
      slot.status->ended = true;
      slot.handle.destroy();
    }
}

std::int64_t RoutineScheduler::frame() const { return time_.frameCount(); }
double RoutineScheduler::gameTime() const { return time_.time(); }

RoutineRef RoutineScheduler::start(Component& owner, Routine routine) {
  auto status = std::make_shared<RoutineStatus>();
  Routine::Handle handle = routine.release();
  if (!handle) {
    status->ended = true;
    return RoutineRef(status);
  }
  // Must come before the first resume: the frame and seconds waits read the clock through this
  // pointer.
  handle.promise().scheduler = this;
  slots_.push_back({handle, &owner, owner.lifetimeToken(), status});
  resume(slots_.size() - 1);
  return RoutineRef(std::move(status));
}

void RoutineScheduler::stop(const RoutineRef& routine) {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].handle && slots_[i].status == routine.status()) {
      // A coroutine that is executing cannot be destroyed; the flag makes resume() end it once it
      // next suspends.
      if (slots_[i].resuming)
        slots_[i].stopRequested = true;
      else
        end(i);
    }
}

void RoutineScheduler::stopAll(const Component& owner) {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].handle && slots_[i].owner == &owner) {
      if (slots_[i].resuming)
        slots_[i].stopRequested = true;
      else
        end(i);
    }
}

std::size_t RoutineScheduler::runningCount() const {
  std::size_t n = 0;
  for (auto& slot : slots_)
    if (slot.handle) ++n;
  return n;
}

bool RoutineScheduler::due(const Slot& slot, bool endOfFrame) {
  const RoutineWait& wait = slot.handle.promise().wait;
  using Kind = RoutineWait::Kind;
  if (endOfFrame) return wait.kind == Kind::EndOfFrame;
  switch (wait.kind) {
    // A wait made in frame 7 fails at 7 > 7 and passes in frame 8, so the phase that set it cannot
    // resume it again.
    case Kind::Frame: return time_.frameCount() > wait.frame;
    case Kind::Seconds: return time_.time() >= wait.gameTime;
    case Kind::Until: {
      bool ready = false;
      guardedCall("waitUntil", [&] { ready = wait.test(wait.context); });
      return ready;
    }
    case Kind::Routine: return !wait.other || wait.other->ended;
    case Kind::None: return true;
    case Kind::EndOfFrame: return false;
  }
  return false;
}

void RoutineScheduler::resume(std::size_t index) {
  ++depth_;
  slots_[index].resuming = true;
  slots_[index].handle.promise().wait = {};
  // A routine resumed here may start others, which can move the slots: look up by index again.
  slots_[index].handle.resume();
  slots_[index].resuming = false;
  Slot& slot = slots_[index];
  if (slot.handle.done() || slot.stopRequested) end(index);
  --depth_;
}

void RoutineScheduler::end(std::size_t index) {
  Slot& slot = slots_[index];
  if (!slot.handle) return;
  // Emptying the slot first keeps destructors run by destroy() from ending the same routine again
  // through stop().
  Routine::Handle handle = std::exchange(slot.handle, {});
  // The local copy keeps the status alive while the waiters run, since they may start routines and
  // move the slots.
  auto status = slot.status;
  const Component* owner = slot.owner;
  const bool ownerAlive = !slot.ownerToken.expired();
  if (auto failure = handle.promise().failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      logStepFailure("routine of " + (ownerAlive ? typeName(*owner) : std::string("a component")),
                     e);
    } catch (...) {
      logStepFailure("routine");
    }
  }
  handle.destroy();
  status->ended = true;
  wakeWaitersOf(*status);
}

void RoutineScheduler::wakeWaitersOf(const RoutineStatus& status) {
  // Whoever waited on this routine carries on in the same phase, as if it had run the steps itself.
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].handle || slots_[i].resuming) continue;
    const RoutineWait& wait = slots_[i].handle.promise().wait;
    if (wait.kind == RoutineWait::Kind::Routine && wait.other.get() == &status) resume(i);
  }
}

void RoutineScheduler::runPhase() {
  ++depth_;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].handle && !slots_[i].resuming && due(slots_[i], false)) resume(i);
  --depth_;
  compact();
}

void RoutineScheduler::runEndOfFrame() {
  ++depth_;
  // Slots added during this pass are left out, so a new routine that waits for the end of the
  // frame gets it in the next pass.
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i)
    if (slots_[i].handle && !slots_[i].resuming && due(slots_[i], true)) resume(i);
  --depth_;
  compact();
}

void RoutineScheduler::compact() {
  if (depth_ > 0) return;
  std::erase_if(slots_, [](const Slot& s) { return !s.handle; });
}

}  // namespace engine
