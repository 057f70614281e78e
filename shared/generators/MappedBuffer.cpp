/*
 * Maps zero-filled memory and unmaps it exactly once, because a move leaves the source with a null
 * base that `release` skips.
 */
#include "generators/MappedBuffer.h"

#include <sys/mman.h>
#include <utility>

namespace quor::gen {

std::optional<MappedBuffer> MappedBuffer::allocate(size_t size) {
  // `mmap` fails for a length of 0, so an empty buffer has a null base and maps nothing.
  if (size == 0)
    return MappedBuffer(nullptr, 0);
  void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return std::nullopt;
  return MappedBuffer(static_cast<char *>(memory), size);
}

MappedBuffer::MappedBuffer(MappedBuffer &&other) noexcept
    : base(std::exchange(other.base, nullptr)), length(std::exchange(other.length, 0)) {}

MappedBuffer &MappedBuffer::operator=(MappedBuffer &&other) noexcept {
  // Without this test a self-move would unmap the bytes it is meant to keep.
  if (this != &other) {
    release();
    base = std::exchange(other.base, nullptr);
    length = std::exchange(other.length, 0);
  }
  return *this;
}

MappedBuffer::~MappedBuffer() { release(); }

void MappedBuffer::release() {
  if (base)
    ::munmap(base, length);
  base = nullptr;
  length = 0;
}

} // namespace quor::gen
