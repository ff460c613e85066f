#pragma once
// Weak references between objects and components. A reference reads as none once its target has
// been destroyed, so nothing can reach a dead object; reaching through an empty reference throws
// MissingReference, which the frame loop logs as one error line before carrying on.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throwMissingReference(const std::type_info& type);

// The base of everything a Ref can point to: it carries the token that dies with the target.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>(0)) {}
  // A copy is a new thing with a life of its own.
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  virtual ~Lifetime() = default;

  std::weak_ptr<void> lifetimeToken() const { return token_; }

 protected:
  // Every reference reads none from here on, even while the memory still exists.
  void endLifetime() { token_.reset(); }
  bool lifetimeEnded() const { return token_ == nullptr; }

 private:
  std::shared_ptr<void> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : target_(target) {
    if (target) token_ = target->lifetimeToken();
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return token_.expired() ? nullptr : target_; }
  T* operator->() const { return &deref(); }
  T& operator*() const { return deref(); }
  explicit operator bool() const { return get() != nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  T& deref() const {
    T* p = get();
    if (!p) throwMissingReference(typeid(T));
    return *p;
  }

  T* target_ = nullptr;
  std::weak_ptr<void> token_;
};

}  // namespace engine
