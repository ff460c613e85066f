#pragma once
// A notification with any number of subscribers, as the client's events are. `connect` returns
// a connection that owns the subscription: it unsubscribes when it is destroyed or
// disconnected, and is harmless when the notification has gone first. Raising calls the
// subscribers present when the raise began, in the order they subscribed, skipping any that were
// unsubscribed meanwhile (a handler may unsubscribe itself or others). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <class... Args>
class Notification {
 public:
  using Handler = std::function<void(Args...)>;

 private:
  using Id = std::uint64_t;
  struct State {
    std::vector<std::pair<Id, Handler>> handlers;
    Id nextId = 1;
    void erase(Id id) {
      std::erase_if(handlers, [id](const auto& entry) { return entry.first == id; });
    }
  };

 public:
  class [[nodiscard]] Connection {
   public:
    Connection() = default;
    Connection(Connection&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    Connection& operator=(Connection&& other) noexcept {
      if (this != &other) {
        disconnect();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
      }
      return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
      if (auto state = state_.lock()) state->erase(id_);
      state_.reset();
      id_ = 0;
    }
    // True while the subscription is in the notification (a clear() or the notification's end
    // drops it).
    bool connected() const {
      auto state = state_.lock();
      if (!state || id_ == 0) return false;
      for (const auto& entry : state->handlers)
        if (entry.first == id_) return true;
      return false;
    }

   private:
    friend class Notification;
    Connection(std::weak_ptr<State> state, Id id) : state_(std::move(state)), id_(id) {}
    std::weak_ptr<State> state_;
    Id id_ = 0;
  };

  Notification() = default;
  // A copy has the same subscribers; connections stay with the original.
  Notification(const Notification& other)
      : state_(std::make_shared<State>(*other.state_)) {}
  Notification& operator=(const Notification& other) {
    if (this != &other) state_ = std::make_shared<State>(*other.state_);
    return *this;
  }

  // An empty handler is not added and gets an empty connection.
  Connection connect(Handler handler) {
    if (!handler) return Connection();
    const Id id = state_->nextId++;
    state_->handlers.emplace_back(id, std::move(handler));
    return Connection(state_, id);
  }
  bool hasSubscribers() const { return !state_->handlers.empty(); }
  std::size_t subscriberCount() const { return state_->handlers.size(); }
  void clear() { state_->handlers.clear(); }

  void raise(Args... args) {
    // Held, so a handler that ends this notification's owner does not end the raise's state.
    const std::shared_ptr<State> state = state_;
    std::vector<Id> ids;
    ids.reserve(state->handlers.size());
    for (const auto& entry : state->handlers) ids.push_back(entry.first);
    for (Id id : ids) {
      // Copied, so a handler that unsubscribes itself does not destroy what is running.
      Handler handler;
      for (const auto& entry : state->handlers)
        if (entry.first == id) handler = entry.second;
      if (handler) handler(args...);
    }
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
