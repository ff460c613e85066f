#pragma once
// A component's operations that can be called by name: delayed and repeating calls and by-name
// messages. Each component type declares its table once, with static storage, so scheduling a
// call by name copies two words and allocates nothing.

#include <span>
#include <string_view>

namespace engine {

class Component;

struct NamedOperation {
  std::string_view name;
  void (*call)(Component&);
};

namespace detail {
template <class M>
struct MemberOf;
template <class C>
struct MemberOf<void (C::*)()> {
  using type = C;
};
}  // namespace detail

// operation<&Foo::ReloadLevel>("ReloadLevel") makes a table entry for a member taking nothing.
template <auto Member>
constexpr NamedOperation operation(std::string_view name) {
  using Owner = typename detail::MemberOf<decltype(Member)>::type;
  return {name, [](Component& c) { (static_cast<Owner&>(c).*Member)(); }};
}

const NamedOperation* findOperation(std::span<const NamedOperation> table, std::string_view name);

}  // namespace engine
