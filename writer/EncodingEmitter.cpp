/*
 * Collects encoded bytes in an open buffer that follows a list of finished spans, and copies both
 * to a stream at the end. Whatever appends a span closes the open buffer first, so list order is
 * byte order and the open bytes come last. Spans point into heap buffers held by the emitter or
 * into blobs held by callers. Sections, truncation and adoption therefore move spans and buffer
 * ownership, not content.
 */
#include "writer/EncodingEmitter.h"

#include "yolt/raw_ostream.h"

#include <algorithm>
#include <utility>

using namespace quor::bytecode::detail;

namespace {
/// The first reservation of a buffer: small enough for the many tiny section
/// bodies, large enough that the first emits do not reallocate one by one.
constexpr size_t kInitialBufferCapacity = 128;
/// Buffers double up to this size; a full buffer of this size is closed and
/// a fresh one started, so that growing never copies more than this.
constexpr size_t kMaxBufferCapacity = size_t(1) << 20;
/// The fill byte of alignment padding.
constexpr uint8_t kAlignmentFill = 0xCB;
/// Bit 7 of a section's ID byte: an alignment field follows the length.
constexpr uint8_t kSectionAlignedFlag = 0x80;
} // namespace

EncodingEmitter::EncodingEmitter(EncodingEmitter &&other) noexcept { *this = std::move(other); }

EncodingEmitter &EncodingEmitter::operator=(EncodingEmitter &&other) noexcept {
  if (this != &other) {
    currentBuffer = std::move(other.currentBuffer);
    // The cursors must become null along with the moved buffer, since the current size is their
    // difference; the source is then empty and usable again.
    cur = std::exchange(other.cur, nullptr);
    end = std::exchange(other.end, nullptr);
    resultChunks = std::exchange(other.resultChunks, {});
    ownedBuffers = std::exchange(other.ownedBuffers, {});
    resultChunksSize = std::exchange(other.resultChunksSize, 0);
    requiredAlignment = std::exchange(other.requiredAlignment, 1);
  }
  return *this;
}

// With 120 of 128 bytes used, 20 more give max(128, 256, 140) = 256. At the maximum capacity the
// old bytes stay where they are, and a request above that maximum gets a buffer of its own size.
void EncodingEmitter::growCurrentBuffer(size_t extra) {
  size_t used = getCurrentSize();
  size_t capacity = static_cast<size_t>(end - currentBuffer.get());
  if (capacity >= kMaxBufferCapacity) {
    closeCurrentBuffer();
    resizeCurrentBuffer(std::max(kMaxBufferCapacity, extra));
    return;
  }
  resizeCurrentBuffer(
      std::max({kInitialBufferCapacity, std::min(capacity * 2, kMaxBufferCapacity), used + extra}));
}

void EncodingEmitter::resizeCurrentBuffer(size_t capacity) {
  size_t used = getCurrentSize();
  std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
  if (used)
    std::memcpy(buffer.get(), currentBuffer.get(), used);
  currentBuffer = std::move(buffer);
  cur = currentBuffer.get() + used;
  end = currentBuffer.get() + capacity;
}

void EncodingEmitter::closeCurrentBuffer() {
  size_t used = getCurrentSize();
  if (!used)
    return;
  resultChunks.emplace_back(currentBuffer.get(), used);
  resultChunksSize += used;
  // Only the pointer moves, so the span recorded above still refers to the same storage.
  ownedBuffers.push_back(std::move(currentBuffer));
  cur = end = nullptr;
}

void EncodingEmitter::patchClosedByte(uint64_t offset, uint8_t value) {
  // The byte was emitted into one of the buffers closed since, which are
  // among the last spans.
  uint64_t chunkEnd = resultChunksSize;
  // Searches from the back: with spans of 100 and 50 bytes, offset 120 falls in the second, which
  // starts at 100, at index 20.
  for (auto it = resultChunks.rbegin(); it != resultChunks.rend(); ++it) {
    uint64_t chunkStart = chunkEnd - it->size();
    if (offset >= chunkStart) {
      const_cast<uint8_t *>(it->data())[offset - chunkStart] = value;
      return;
    }
    chunkEnd = chunkStart;
  }
  assert(false && "byte not found in the content");
}

void EncodingEmitter::emitBytes(yolt::ArrayRef<uint8_t> bytes) {
  if (bytes.empty())
    return;
  if (static_cast<size_t>(end - cur) < bytes.size())
    growCurrentBuffer(bytes.size());
  std::memcpy(cur, bytes.data(), bytes.size());
  cur += bytes.size();
}

void EncodingEmitter::emitNulTerminatedString(yolt::StringRef str) {
  emitBytes({reinterpret_cast<const uint8_t *>(str.data()), str.size()});
  emitByte(0);
}

void EncodingEmitter::emitOwnedBlob(yolt::ArrayRef<uint8_t> blob) {
  // Must happen even before a span is appended, or earlier open bytes would end up after the blob.
  closeCurrentBuffer();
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
  // At size 13 an alignment of 8 leaves 5 over, so 3 fill bytes follow.
  if (uint64_t misalignment = size() % alignment) {
    size_t padding = alignment - misalignment;
    if (static_cast<size_t>(end - cur) < padding)
      growCurrentBuffer(padding);
    std::memset(cur, kAlignmentFill, padding);
    cur += padding;
  }
  // Recorded even when no fill was needed, because a parent has to place this content at a
  // matching offset.
  requiredAlignment = std::max(requiredAlignment, alignment);
}

void EncodingEmitter::emitSection(Section::ID id, EncodingEmitter &&child) {
  // The header stays in one buffer, so that its ID byte can be flagged.
  reserve(2 * kMaxVarIntSize + 1);
  uint8_t *idByte = cur;
  emitByte(id);
  emitVarInt(child.size());

  uint32_t childAlignment = child.requiredAlignment;
  if (childAlignment > 1) {
    // The mask test relies on a power of two. A 10-byte child aligned to 8 in an empty emitter: ID
    // and length take 2 bytes, the alignment field 1, the fill 5, so the content starts at 8.
    if (size() & (childAlignment - 1)) {
      // Flagged before the fill, which may move the open buffer.
      *idByte |= kSectionAlignedFlag;
      emitVarInt(childAlignment);
      alignTo(childAlignment);
    } else {
      requiredAlignment = std::max(requiredAlignment, childAlignment);
    }
  }
  closeCurrentBuffer();

  child.closeCurrentBuffer();
  for (std::unique_ptr<uint8_t[]> &buffer : child.ownedBuffers)
    ownedBuffers.push_back(std::move(buffer));
  // The copied spans stay valid because the buffers behind them were taken over just above.
  resultChunks.insert(resultChunks.end(), child.resultChunks.begin(), child.resultChunks.end());
  resultChunksSize += child.resultChunksSize;
  child = EncodingEmitter();
}

void EncodingEmitter::truncate(uint64_t newSize) {
  assert(newSize <= size() && "an emitter can only be cut back");
  if (newSize >= resultChunksSize) {
    cur = currentBuffer.get() + (newSize - resultChunksSize);
    return;
  }
  // The cut lies before the open buffer, so all its bytes go, but its storage is kept.
  cur = currentBuffer.get();
  while (resultChunksSize > newSize) {
    yolt::ArrayRef<uint8_t> last = resultChunks.back();
    resultChunks.pop_back();
    resultChunksSize -= last.size();
    // The last span dropped reached across the cut, so its front part returns: 100 and 50 bytes
    // cut to 120 restore 20. Owned buffers are not released, as remaining spans may point into
    // them.
    if (resultChunksSize < newSize) {
      uint64_t kept = newSize - resultChunksSize;
      resultChunks.push_back(last.take_front(kept));
      resultChunksSize += kept;
    }
  }
}

std::vector<yolt::ArrayRef<uint8_t>> EncodingEmitter::adoptContent(EncodingEmitter &&other) {
  // Puts the trailing open bytes into the span list, which would otherwise lack them.
  other.closeCurrentBuffer();
  for (std::unique_ptr<uint8_t[]> &buffer : other.ownedBuffers)
    ownedBuffers.push_back(std::move(buffer));
  std::vector<yolt::ArrayRef<uint8_t>> content = std::move(other.resultChunks);
  other = EncodingEmitter();
  return content;
}

void EncodingEmitter::clear() {
  cur = currentBuffer.get();
  resultChunks.clear();
  // Frees the closed buffers, so spans obtained earlier from them must no longer be used.
  ownedBuffers.clear();
  resultChunksSize = 0;
  requiredAlignment = 1;
}

void EncodingEmitter::writeTo(yolt::raw_ostream &os) const {
  os.reserveExtraSpace(size());
  for (yolt::ArrayRef<uint8_t> chunk : resultChunks)
    os.write(reinterpret_cast<const char *>(chunk.data()), chunk.size());
  if (size_t used = getCurrentSize())
    os.write(reinterpret_cast<const char *>(currentBuffer.get()), used);
}
