#pragma once
// Delayed and repeating calls of components' named operations, in game seconds. Calls come due
// when the game clock reaches their time and run in the order they come due (ties: in the order
// they were scheduled). A call scheduled while the phase runs waits for the next frame's phase,
// and a repeating call runs at most once per phase. Calls die with their component's object.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/named_operation.h"

namespace engine {

class Component;
class Time;

class CallScheduler {
 public:
  explicit CallScheduler(const Time& time) : time_(time) { entries_.reserve(64); }

  // `intervalSeconds` <= 0 means once. Returns false, with an error in the log, when the target
  // declares no operation by that name or a repeating interval is not positive.
  bool schedule(Component& target, std::string_view name, double delaySeconds,
                double intervalSeconds, bool repeating);
  void cancel(const Component& target, std::string_view name);
  void cancelAll(const Component& target);
  bool pending(const Component& target, std::string_view name) const;
  bool anyPending(const Component& target) const;
  std::size_t size() const { return entries_.size(); }

  // The DelayedCalls phase.
  void runDue();

 private:
  struct Entry {
    Component* target;
    std::weak_ptr<void> token;
    const NamedOperation* operation;
    double due;
    double interval;
    std::uint64_t order;
  };

  const Time& time_;
  std::vector<Entry> entries_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace engine
