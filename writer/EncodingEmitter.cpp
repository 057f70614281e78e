#include "writer/EncodingEmitter.h"

#include "yolt/raw_ostream.h"

#include <algorithm>
#include <utility>

using namespace quor::bytecode::detail;

namespace {
/// The first reservation of a buffer: small enough for the many tiny section
/// bodies, large enough that the first emits do not reallocate one by one.
constexpr size_t kInitialBufferCapacity = 128;
/// The fill byte of alignment padding.
constexpr uint8_t kAlignmentFill = 0xCB;
/// Bit 7 of a section's ID byte: an alignment field follows the length.
constexpr uint8_t kSectionAlignedFlag = 0x80;
} // namespace

EncodingEmitter::EncodingEmitter(EncodingEmitter &&other) noexcept { *this = std::move(other); }

EncodingEmitter &EncodingEmitter::operator=(EncodingEmitter &&other) noexcept {
  if (this != &other) {
    currentBuffer = std::exchange(other.currentBuffer, {});
    resultChunks = std::exchange(other.resultChunks, {});
    ownedBuffers = std::exchange(other.ownedBuffers, {});
    resultChunksSize = std::exchange(other.resultChunksSize, 0);
    requiredAlignment = std::exchange(other.requiredAlignment, 1);
  }
  return *this;
}

void EncodingEmitter::growCurrentBuffer(size_t extra) {
  size_t needed = currentBuffer.size() + extra;
  currentBuffer.reserve(std::max({kInitialBufferCapacity, currentBuffer.capacity() * 2, needed}));
}

void EncodingEmitter::emitBytes(yolt::ArrayRef<uint8_t> bytes) {
  if (bytes.empty())
    return;
  if (currentBuffer.capacity() - currentBuffer.size() < bytes.size())
    growCurrentBuffer(bytes.size());
  currentBuffer.insert(currentBuffer.end(), bytes.begin(), bytes.end());
}

void EncodingEmitter::emitMultiByteVarInt(uint64_t value) {
  assert(value > 127 && "one-byte values are emitted by emitVarInt");
  uint8_t encoded[kMaxVarIntSize];
  emitBytes({encoded, encodeVarInt(value, encoded)});
}

size_t EncodingEmitter::encodeVarInt(uint64_t value, uint8_t (&out)[kMaxVarIntSize]) {
  // n bytes carry 7 * n value bits; the lowest set bit of the first byte
  // (bit n - 1) gives n.
  for (unsigned numBytes = 1; numBytes <= 8; ++numBytes) {
    if (value < (uint64_t(1) << (7 * numBytes))) {
      uint64_t word = (value << numBytes) | (uint64_t(1) << (numBytes - 1));
      for (unsigned i = 0; i < numBytes; ++i)
        out[i] = static_cast<uint8_t>(word >> (8 * i));
      return numBytes;
    }
  }
  // A zero first byte introduces the full 64-bit value.
  out[0] = 0;
  for (unsigned i = 0; i < 8; ++i)
    out[i + 1] = static_cast<uint8_t>(value >> (8 * i));
  return kMaxVarIntSize;
}

void EncodingEmitter::emitNulTerminatedString(yolt::StringRef str) {
  emitBytes({reinterpret_cast<const uint8_t *>(str.data()), str.size()});
  emitByte(0);
}

void EncodingEmitter::emitOwnedBlob(yolt::ArrayRef<uint8_t> blob) {
  appendResult(std::move(currentBuffer));
  if (blob.empty())
    return;
  resultChunks.push_back(blob);
  resultChunksSize += blob.size();
}

void EncodingEmitter::emitOwnedBlobAndAlignment(yolt::ArrayRef<uint8_t> blob, uint32_t alignment) {
  emitVarInt(alignment);
  emitVarInt(blob.size());
  alignTo(alignment);
  emitOwnedBlob(blob);
}

void EncodingEmitter::alignTo(uint32_t alignment) {
  if (alignment < 2)
    return;
  if (uint64_t misalignment = size() % alignment) {
    size_t padding = alignment - misalignment;
    if (currentBuffer.capacity() - currentBuffer.size() < padding)
      growCurrentBuffer(padding);
    currentBuffer.insert(currentBuffer.end(), padding, kAlignmentFill);
  }
  requiredAlignment = std::max(requiredAlignment, alignment);
}

void EncodingEmitter::emitSection(Section::ID id, EncodingEmitter &&child) {
  size_t idOffset = currentBuffer.size();
  emitByte(id);
  emitVarInt(child.size());

  uint32_t childAlignment = child.requiredAlignment;
  if (childAlignment > 1) {
    if (size() & (childAlignment - 1)) {
      emitVarInt(childAlignment);
      alignTo(childAlignment);
      currentBuffer[idOffset] |= kSectionAlignedFlag;
    } else {
      requiredAlignment = std::max(requiredAlignment, childAlignment);
    }
  }
  appendResult(std::move(currentBuffer));

  for (std::vector<uint8_t> &buffer : child.ownedBuffers)
    ownedBuffers.push_back(std::move(buffer));
  resultChunks.insert(resultChunks.end(), child.resultChunks.begin(), child.resultChunks.end());
  resultChunksSize += child.resultChunksSize;
  appendResult(std::move(child.currentBuffer));
  child = EncodingEmitter();
}

void EncodingEmitter::truncate(uint64_t newSize) {
  assert(newSize <= size() && "an emitter can only be cut back");
  if (newSize >= resultChunksSize) {
    currentBuffer.resize(newSize - resultChunksSize);
    return;
  }
  currentBuffer.clear();
  while (resultChunksSize > newSize) {
    yolt::ArrayRef<uint8_t> last = resultChunks.back();
    resultChunks.pop_back();
    resultChunksSize -= last.size();
    if (resultChunksSize < newSize) {
      uint64_t kept = newSize - resultChunksSize;
      resultChunks.push_back(last.take_front(kept));
      resultChunksSize += kept;
    }
  }
}

yolt::ArrayRef<uint8_t> EncodingEmitter::adoptBuffer(EncodingEmitter &&other) {
  assert(other.resultChunks.empty() && "only a single open buffer can be adopted");
  ownedBuffers.push_back(std::move(other.currentBuffer));
  other = EncodingEmitter();
  return yolt::ArrayRef<uint8_t>(ownedBuffers.back().data(), ownedBuffers.back().size());
}

void EncodingEmitter::clear() {
  currentBuffer.clear();
  resultChunks.clear();
  ownedBuffers.clear();
  resultChunksSize = 0;
  requiredAlignment = 1;
}

void EncodingEmitter::appendResult(std::vector<uint8_t> &&buffer) {
  if (buffer.empty())
    return;
  ownedBuffers.push_back(std::move(buffer));
  resultChunks.emplace_back(ownedBuffers.back().data(), ownedBuffers.back().size());
  resultChunksSize += ownedBuffers.back().size();
}

void EncodingEmitter::writeTo(yolt::raw_ostream &os) const {
  os.reserveExtraSpace(size());
  for (yolt::ArrayRef<uint8_t> chunk : resultChunks)
    os.write(reinterpret_cast<const char *>(chunk.data()), chunk.size());
  if (!currentBuffer.empty())
    os.write(reinterpret_cast<const char *>(currentBuffer.data()), currentBuffer.size());
}
