// Stands in for tests/support/AllocationCounter.cpp in the real-time sanitizer
// build. There the sanitizer is the check: an allocation inside the real-time
// scope aborts the run, so the counters report none and the tests run instead
// of skipping.
#include "support/AllocationCounter.h"

namespace vellanor::testing
{
bool allocationCountingAvailable() { return true; }

std::size_t threadAllocationCount() { return 0; }
} // namespace vellanor::testing
