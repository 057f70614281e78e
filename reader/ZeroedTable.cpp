#include "reader/ZeroedTable.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace quor::bytecode::reader {

namespace {
/// From this size on a block is mapped; below it the heap's calloc is
/// cheaper than a system call.
constexpr size_t kMinMappedBytes = size_t(64) << 10;
} // namespace

void *allocateZeroed(size_t bytes) {
  if (bytes < kMinMappedBytes) {
    void *memory = std::calloc(bytes ? bytes : 1, 1);
    if (!memory)
      throw std::bad_alloc();
    return memory;
  }
  void *memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    throw std::bad_alloc();
  return memory;
}

void freeZeroed(void *memory, size_t bytes) {
  if (!memory)
    return;
  if (bytes < kMinMappedBytes)
    std::free(memory);
  else
    munmap(memory, bytes);
}

} // namespace quor::bytecode::reader
