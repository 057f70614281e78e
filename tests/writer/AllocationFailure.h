#ifndef QUOR_TESTS_WRITER_ALLOCATIONFAILURE_H
#define QUOR_TESTS_WRITER_ALLOCATIONFAILURE_H

#include <cstdint>

namespace quor::test {

/// Makes one allocation through the global operator new fail, as if memory
/// had run out: the allocation `n` places from now (0 being the next one)
/// throws std::bad_alloc, or returns null for the non-throwing forms. The
/// allocations before and after it succeed. The test binary replaces the
/// global operator new and delete for this; they pass everything through
/// when nothing is armed.
void failAllocation(uint64_t n);

/// Disarms the failure and returns how many allocations were made since
/// failAllocation: when that is at most `n`, the failure never came.
uint64_t stopFailingAllocations();

} // namespace quor::test

#endif
