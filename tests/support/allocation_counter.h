#pragma once
// Counts operator new calls on this thread while a counter lives: the check that a path run
// every frame allocates nothing once it is warm. Allocations by C code (malloc) are not seen.

#include <cstddef>

namespace testing_support {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t count() const;
};

}  // namespace testing_support
