#pragma once
// Counts operator new calls on this thread while a counter lives: the check that a path run
// every frame allocates nothing once it is warm. Allocations by C code (malloc) are not seen.

#include <cstddef>

namespace engine::gui::test {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t count() const;
};

}  // namespace engine::gui::test
