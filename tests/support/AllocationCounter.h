#pragma once

#include <cstddef>

namespace vellanor::testing
{
// Counts heap allocations (malloc family and operator new) made by the calling
// thread. Linking AllocationCounter.cpp interposes the allocator; sanitizer
// builds bring their own allocator, so there counting is unavailable.
bool allocationCountingAvailable();

// Allocations made by this thread so far.
std::size_t threadAllocationCount();

struct AllocationCounter
{
    AllocationCounter() : startCount (threadAllocationCount()) {}
    std::size_t allocations() const { return threadAllocationCount() - startCount; }

private:
    std::size_t startCount;
};
} // namespace vellanor::testing
