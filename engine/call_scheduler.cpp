/*
 * Keeps one unsorted list of pending calls and works out the running order when they come due.
 * Scheduling looks the name up in the target's operations and stores a due time on the game clock
 * plus a rising order number. The per-frame run picks the earliest due entry, takes it out or
 * moves it on, and only then calls the operation. A weak token stored with each entry tells
 * whether the target still exists, so its raw pointer is used only after that check.
 */
#include "engine/call_scheduler.h"

#include <string>

#include "engine/component.h"
#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/type_name.h"

namespace engine {

bool CallScheduler::schedule(Component& target, std::string_view name, double delaySeconds,
                             double intervalSeconds, bool repeating) {
  const NamedOperation* op = findOperation(target.operations(), name);
  if (!op) {
    log::error(typeName(target) + " has no operation named \"" + std::string(name) +
               "\" to call later");
    return false;
  }
  if (repeating && !(intervalSeconds > 0.0)) {
    log::error("Repeating call \"" + std::string(name) + "\" needs an interval above 0");
    return false;
  }
  entries_.push_back({&target, target.lifetimeToken(), op, time_.time() + delaySeconds,
                      repeating ? intervalSeconds : 0.0, nextOrder_++});
  return true;
}

void CallScheduler::cancel(const Component& target, std::string_view name) {
  std::erase_if(entries_,
                [&](const Entry& e) { return e.target == &target && e.operation->name == name; });
}

void CallScheduler::cancelAll(const Component& target) {
  std::erase_if(entries_, [&](const Entry& e) { return e.target == &target; });
}

bool CallScheduler::pending(const Component& target, std::string_view name) const {
  for (auto& e : entries_)
    if (e.target == &target && e.operation->name == name) return true;
  return false;
}

bool CallScheduler::anyPending(const Component& target) const {
  for (auto& e : entries_)
    if (e.target == &target) return true;
  return false;
}

void CallScheduler::runDue() {
  const double now = time_.time();
  // Calls scheduled from here on, and the next runs of repeating calls, belong to a later phase.
  const std::uint64_t limit = nextOrder_;
  // The list is searched afresh each round because an operation may schedule or cancel calls and
  // so move or remove entries.
  for (;;) {
    std::size_t best = entries_.size();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.order >= limit || e.due > now) continue;
      if (best == entries_.size() || e.due < entries_[best].due ||
          (e.due == entries_[best].due && e.order < entries_[best].order))
        best = i;
    }
    if (best == entries_.size()) return;

    // The target and operation are copied out first: the erase below, or the call itself, can
    // leave this reference dangling.
    Entry& e = entries_[best];
    Component* target = e.target;
    const NamedOperation* op = e.operation;
    const bool alive = !e.token.expired();
    if (e.interval > 0.0 && alive) {
      // Stepping from the old due time keeps the rhythm. With an interval of 0.5 due at 1.0 and a
      // clock of 2.3, the next due time is 1.5, already past, yet the new order number is not
      // below the limit, so it waits for the next phase.
      e.due += e.interval;
      e.order = nextOrder_++;
    } else {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(best));
    }
    if (alive) guardedCall(op->name, [&] { op->call(*target); });
  }
}

}  // namespace engine
