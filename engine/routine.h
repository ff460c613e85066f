#pragma once
// Resumable routines on C++20 coroutines. A routine is started on a component, runs at once
// until its first wait, and is then resumed by the frame loop:
//   co_await waitFrame();          the next frame's routine phase
//   co_await waitSeconds(s);       the first routine phase whose game clock reached now + s
//   co_await waitEndOfFrame();     after this frame's GUI pass
//   co_await waitUntil(pred);      the first routine phase in which pred() holds (tested once
//                                  per phase)
//   co_await ref;                  until the routine behind a RoutineRef has ended
// A routine is stopped when its object is deactivated or destroyed; its frame is destroyed then,
// running the destructors of its locals.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace engine {

class RoutineScheduler;

// What a suspended routine waits for; written by the awaiters, read by the scheduler.
struct RoutineWait {
  enum class Kind { None, Frame, Seconds, EndOfFrame, Until, Routine };
  Kind kind = Kind::None;
  std::int64_t frame = 0;
  double gameTime = 0.0;
  bool (*test)(void*) = nullptr;
  void* context = nullptr;
  std::shared_ptr<const struct RoutineStatus> other;
};

struct RoutineStatus {
  bool ended = false;
};

class [[nodiscard]] Routine {
 public:
  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    RoutineWait wait;
    std::exception_ptr failure;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { failure = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine over to the scheduler, which destroys it when it ends or is stopped.
  Handle release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// A weak view of a started routine: whether it still runs, and something to wait on.
class RoutineRef {
 public:
  RoutineRef() = default;
  explicit RoutineRef(std::shared_ptr<const RoutineStatus> status) : status_(std::move(status)) {}
  bool running() const { return status_ && !status_->ended; }
  const std::shared_ptr<const RoutineStatus>& status() const { return status_; }

  bool await_ready() const noexcept { return !running(); }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::Routine, 0, 0.0, nullptr, nullptr, status_};
  }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<const RoutineStatus> status_;
};

namespace detail {
std::int64_t schedulerFrame(const RoutineScheduler& scheduler);
double schedulerGameTime(const RoutineScheduler& scheduler);
}  // namespace detail

struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = {RoutineWait::Kind::Frame, detail::schedulerFrame(*p.scheduler), 0.0, nullptr,
              nullptr, nullptr};
  }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = {RoutineWait::Kind::Seconds, 0, detail::schedulerGameTime(*p.scheduler) + seconds,
              nullptr, nullptr, nullptr};
  }
  void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::Kind::EndOfFrame, 0, 0.0, nullptr, nullptr, nullptr};
  }
  void await_resume() const noexcept {}
};

// The predicate lives in the awaiter, which lives in the routine's frame while it waits, so
// waiting allocates nothing.
template <class Predicate>
struct WaitUntil {
  Predicate predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = {RoutineWait::Kind::Until, 0, 0.0,
                        [](void* p) { return static_cast<bool>((*static_cast<Predicate*>(p))()); },
                        &predicate, nullptr};
  }
  void await_resume() const noexcept {}
};

inline WaitFrame waitFrame() { return {}; }
inline WaitSeconds waitSeconds(double seconds) { return {seconds}; }
inline WaitEndOfFrame waitEndOfFrame() { return {}; }
template <class Predicate>
WaitUntil<Predicate> waitUntil(Predicate predicate) {
  return {std::move(predicate)};
}

}  // namespace engine
