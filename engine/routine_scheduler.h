#pragma once
// Owns every running routine and resumes it when its wait is over (see engine/routine.h for the
// waits and engine/frame_order.h for the phases). Routines run in the order they were started.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/routine.h"

namespace engine {

class Component;
class Time;

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Time& time) : time_(time) { slots_.reserve(64); }
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineRef start(Component& owner, Routine routine);
  void stop(const RoutineRef& routine);
  void stopAll(const Component& owner);
  std::size_t runningCount() const;

  // The Routines phase: frame, seconds, condition and routine waits.
  void runPhase();
  // The EndOfFrame phase.
  void runEndOfFrame();

  std::int64_t frame() const;
  double gameTime() const;

 private:
  struct Slot {
    Routine::Handle handle;
    const Component* owner;
    std::weak_ptr<void> ownerToken;
    std::shared_ptr<RoutineStatus> status;
    bool resuming = false;
    bool stopRequested = false;
  };

  bool due(const Slot& slot, bool endOfFrame);
  void resume(std::size_t index);
  void end(std::size_t index);
  void wakeWaitersOf(const RoutineStatus& status);
  void compact();

  const Time& time_;
  std::vector<Slot> slots_;
  int depth_ = 0;
};

}  // namespace engine
