//===- LargeAllocation.h - Tables backed by huge pages ----------*- C++ -*-===//

#ifndef YOLT_LARGEALLOCATION_H
#define YOLT_LARGEALLOCATION_H

#include <cstddef>

namespace yolt {

/// Allocates `size` bytes aligned to `alignment` (a power of two) from the
/// global operator new. A block of several megabytes is aligned to a huge
/// page and marked for huge pages where the system offers them: a hash
/// table read at random addresses then misses the address-translation cache
/// far less often, and faults in its memory in a few steps rather than one
/// per small page. Freed by deallocateLarge with the same size and alignment.
void *allocateLarge(size_t size, size_t alignment);
void deallocateLarge(void *pointer, size_t size, size_t alignment);

} // namespace yolt

#endif // YOLT_LARGEALLOCATION_H
