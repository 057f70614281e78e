#include "quor/IR/detail/IRArena.h"

#include "yolt/Allocator.h"
#include "yolt/LargeAllocation.h"

#include <algorithm>

namespace quor::detail {

namespace {
/// Slabs double from the first size up to the largest, which is backed by
/// huge pages where the system offers them: a large IR then faults in its
/// memory in a few steps rather than one per small page.
constexpr size_t kFirstSlabSize = size_t(16) << 10;
constexpr size_t kLargestSlabSize = size_t(4) << 20;
} // namespace

IRArena::~IRArena() {
  for (const Slab &slab : slabs) {
    unpoison(slab.start, slab.size);
    yolt::deallocateLarge(slab.start, slab.size, kGranule);
  }
}

void *IRArena::carveFromNewSlab(size_t bytes) {
  size_t size = slabs.empty() ? kFirstSlabSize : std::min(2 * slabs.back().size, kLargestSlabSize);
  // The list has room before the slab is allocated, so that running out of
  // memory never leaves a slab that nothing frees.
  yolt::detail::reserveRoomForOneMore(slabs);
  char *start = static_cast<char *>(yolt::allocateLarge(size, kGranule));
  slabs.push_back({start, size});
  cur = start + bytes;
  end = start + size;
  return start;
}

size_t IRArena::getSlabBytes() const {
  size_t total = 0;
  for (const Slab &slab : slabs)
    total += slab.size;
  return total;
}

} // namespace quor::detail
