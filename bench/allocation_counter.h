#pragma once
// Counts heap allocations made through the global operator new, for benchmarks that claim a
// path allocates nothing. Linking allocation_counter.cpp replaces the global operators.

#include <cstdint>

namespace bench {

std::uint64_t allocationCount();

// Allocations made between construction and `count()`.
class AllocationWindow {
 public:
  AllocationWindow() : start_(allocationCount()) {}
  std::uint64_t count() const { return allocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace bench
