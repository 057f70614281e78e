//===- Prefetch.h - Loading memory ahead of its use -------------*- C++ -*-===//

#ifndef YOLT_PREFETCH_H
#define YOLT_PREFETCH_H

namespace yolt {

/// The unit in which memory is loaded into the cache.
inline constexpr unsigned kCacheLineSize = 64;

/// Starts loading the cache line at `address` for a read that follows soon,
/// so that the read does not wait for memory. The address need not be valid:
/// a prefetch never faults.
inline void prefetch(const void *address) {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
  // GCC 12 at -O2 drops __builtin_prefetch when the address comes from the
  // high half of a 128-bit product, as the hashes here do. The instruction
  // reads no memory, so the asm names the address as a plain register.
  asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
  __builtin_prefetch(address);
#endif
}

} // namespace yolt

#endif // YOLT_PREFETCH_H
