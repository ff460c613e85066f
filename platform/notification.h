#pragma once
// A notification with any number of subscribers, as the client's events are: subscribe returns
// an id that unsubscribes. Raising calls the subscribers present when the raise began, in the
// order they subscribed, skipping any that were unsubscribed meanwhile (a handler may
// unsubscribe itself or others). Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = std::uint64_t;

  // An empty handler is not added and gets id 0, which unsubscribes nothing.
  Id subscribe(Handler handler) {
    if (!handler) return 0;
    const Id id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
  }
  void unsubscribe(Id id) {
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
  }
  bool hasSubscribers() const { return !handlers_.empty(); }
  std::size_t subscriberCount() const { return handlers_.size(); }
  void clear() { handlers_.clear(); }

  void raise(Args... args) {
    std::vector<Id> ids;
    ids.reserve(handlers_.size());
    for (const auto& entry : handlers_) ids.push_back(entry.first);
    for (Id id : ids) {
      // Copied, so a handler that unsubscribes itself does not destroy what is running.
      Handler handler;
      for (const auto& entry : handlers_)
        if (entry.first == id) handler = entry.second;
      if (handler) handler(args...);
    }
  }

 private:
  std::vector<std::pair<Id, Handler>> handlers_;
  Id nextId_ = 1;
};
