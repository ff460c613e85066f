#pragma once
// Counts the operator new calls made on this thread while a counter lives, for tests that pin
// a path as free of allocations (work done every frame). C code's malloc is not counted.

#include <cstddef>

namespace engine::render {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t count() const;
};

}  // namespace engine::render
