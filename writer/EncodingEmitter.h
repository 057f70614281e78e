#ifndef QUOR_WRITER_ENCODINGEMITTER_H
#define QUOR_WRITER_ENCODINGEMITTER_H

#include "writer/InternalHeader.h"

#include "writer/Section.h"
#include "yolt/ArrayRef.h"
#include "yolt/StringRef.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace yolt {
class raw_ostream;
} // namespace yolt

namespace quor::bytecode::detail {

/// The byte sink of a bytecode file. Small emits go into an open buffer;
/// closed buffers, caller-owned blobs and the content of nested sections are
/// kept as a list of spans, so that each content byte is copied once, into the
/// output stream. Alignment positions count from the emitter's first byte, and
/// framing a child as a section keeps them aligned from the parent's start.
class EncodingEmitter {
public:
  EncodingEmitter() = default;
  EncodingEmitter(EncodingEmitter &&other) noexcept;
  EncodingEmitter &operator=(EncodingEmitter &&other) noexcept;
  EncodingEmitter(const EncodingEmitter &) = delete;
  EncodingEmitter &operator=(const EncodingEmitter &) = delete;

  void emitByte(uint8_t byte) {
    if (cur == end) [[unlikely]]
      growCurrentBuffer(1);
    *cur++ = byte;
  }
  /// Appends a copy of the bytes.
  void emitBytes(yolt::ArrayRef<uint8_t> bytes);

  /// Prefix-length variable-length integer of 1 to 9 bytes.
  void emitVarInt(uint64_t value) {
    if (value <= 127) [[likely]] {
      emitByte(static_cast<uint8_t>((value << 1) | 1));
      return;
    }
    emitMultiByteVarInt(value);
  }
  /// Room for at least `maxSize` bytes at the end of the open buffer, for
  /// the caller to fill with writeVarInt and hand back to endWrite. A run of
  /// fields encoded through a local cursor spares the buffer checks and the
  /// stores of one emit call per field. Nothing else may be emitted before
  /// endWrite.
  uint8_t *beginWrite(size_t maxSize) {
    if (static_cast<size_t>(end - cur) < maxSize) [[unlikely]]
      growCurrentBuffer(maxSize);
    return cur;
  }
  void endWrite(uint8_t *newCur) {
    assert(newCur >= cur && newCur <= end && "cursor outside the room given");
    cur = newCur;
  }
  /// Writes a varint at `out`, which needs kMaxVarIntSize bytes of room, and
  /// returns the position after it.
  static uint8_t *writeVarInt(uint8_t *out, uint64_t value) {
    if (value <= 127) [[likely]] {
      *out = static_cast<uint8_t>((value << 1) | 1);
      return out + 1;
    }
    return out + encodeVarIntInPlace(value, out);
  }

  /// The 2 to 9 byte forms, for values above 127.
  void emitMultiByteVarInt(uint64_t value) {
    if (static_cast<size_t>(end - cur) < kMaxVarIntSize) [[unlikely]]
      growCurrentBuffer(kMaxVarIntSize);
    cur += encodeVarIntInPlace(value, cur);
  }
  /// The longest varint.
  static constexpr size_t kMaxVarIntSize = 9;
  /// Writes the varint of `value` into `out`, as emitVarInt would emit it,
  /// and returns its byte count.
  static size_t encodeVarInt(uint64_t value, uint8_t (&out)[kMaxVarIntSize]) {
    return encodeVarIntInPlace(value, out);
  }
  /// Zigzag-maps the value, so that small magnitudes of either sign stay short.
  void emitSignedVarInt(int64_t value) {
    emitVarInt((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  /// Folds the flag into the lowest bit of the encoded integer.
  void emitVarIntWithFlag(uint64_t value, bool flag) {
    assert(value >> 63 == 0 && "value too large to carry a flag");
    emitVarInt((value << 1) | static_cast<uint64_t>(flag));
  }
  void emitNulTerminatedString(yolt::StringRef str);

  /// References the bytes without copying them; they must outlive the write.
  /// No length is written.
  void emitOwnedBlob(yolt::ArrayRef<uint8_t> blob);
  /// The alignment, the length, the fill up to the alignment, then the
  /// referenced bytes.
  void emitOwnedBlobAndAlignment(yolt::ArrayRef<uint8_t> blob, uint32_t alignment);

  /// Pads with 0xCB to a multiple of the alignment and records that the
  /// content needs it.
  void alignTo(uint32_t alignment);

  /// Frames `child` as a section of this emitter: ID byte, length, and, when
  /// the content would start unaligned, the alignment and fill. The child's
  /// buffers become this emitter's; no content byte is copied.
  void emitSection(Section::ID id, EncodingEmitter &&child);

  /// Overwrites a byte that this emitter emitted itself, such as a flag byte
  /// whose value is known only after the fields it announces. The byte may
  /// lie in a buffer that has been closed since.
  void patchByte(uint64_t offset, uint8_t value) {
    assert(offset < size() && "byte not emitted yet");
    if (offset >= resultChunksSize) [[likely]] {
      currentBuffer[offset - resultChunksSize] = value;
      return;
    }
    patchClosedByte(offset, value);
  }

  /// Cuts the content back to its first `newSize` bytes, as when an encoder
  /// reports failure after writing. Spans that end past the cut are
  /// shortened or dropped; nothing is copied and the alignment requirement
  /// stays.
  void truncate(uint64_t newSize);

  /// Takes the storage of `other` without appending its content, and returns
  /// its content as spans, in order. They stay valid as long as this
  /// emitter, so its content may refer to them (as when the bytes are
  /// emitted in pieces with headers between them).
  std::vector<yolt::ArrayRef<uint8_t>> adoptContent(EncodingEmitter &&other);

  /// Makes room for `extra` more bytes in the open buffer, so that emits of
  /// a known total size allocate once and stay in one buffer.
  void reserve(size_t extra) {
    if (static_cast<size_t>(end - cur) < extra)
      resizeCurrentBuffer(getCurrentSize() + extra);
  }

  /// Makes room for `extra` more spans in the content, so that emitting many
  /// blobs of a known count allocates once.
  void reserveSpans(size_t extra) { resultChunks.reserve(resultChunks.size() + extra); }

  /// Drops the whole content and the alignment requirement, keeping the
  /// open buffer's storage for reuse.
  void clear();

  uint64_t size() const { return resultChunksSize + getCurrentSize(); }
  uint32_t getRequiredAlignment() const { return requiredAlignment; }

  /// Copies the whole content to the stream: one reservation of the total,
  /// then one write per chunk.
  void writeTo(yolt::raw_ostream &os) const;

private:
  /// Writes the varint of `value` at `out`, which has room for the longest
  /// one, and returns its byte count. The forms up to 8 bytes are stored as
  /// one word, so all 8 bytes at `out` may be written.
  static size_t encodeVarIntInPlace(uint64_t value, uint8_t *out) {
    // n bytes carry 7 * n value bits; the lowest set bit of the first byte
    // (bit n - 1) gives n.
    unsigned numBits = 64 - static_cast<unsigned>(std::countl_zero(value | 1));
    unsigned numBytes = (numBits + 6) / 7;
    if (numBytes <= 8) [[likely]] {
      storeLittleEndian((value << numBytes) | (uint64_t(1) << (numBytes - 1)), out);
      return numBytes;
    }
    // A zero first byte introduces the full 64-bit value.
    out[0] = 0;
    storeLittleEndian(value, out + 1);
    return kMaxVarIntSize;
  }
  static void storeLittleEndian(uint64_t word, uint8_t *out) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, &word, sizeof(word));
    } else {
      for (unsigned i = 0; i != sizeof(word); ++i)
        out[i] = static_cast<uint8_t>(word >> (8 * i));
    }
  }

  size_t getCurrentSize() const { return static_cast<size_t>(cur - currentBuffer.get()); }
  /// Makes room for `extra` more bytes: a small open buffer is enlarged, a
  /// large one is closed into the chunk list and a fresh one started, so
  /// that a long body is never copied as it grows.
  void growCurrentBuffer(size_t extra);
  /// Moves the open buffer's bytes into storage of `capacity` bytes.
  void resizeCurrentBuffer(size_t capacity);
  /// Closes the open buffer into the chunk list, unless it is empty.
  void closeCurrentBuffer();
  void patchClosedByte(uint64_t offset, uint8_t value);

  /// The open buffer: its storage, the next free byte and the end of the
  /// storage.
  std::unique_ptr<uint8_t[]> currentBuffer;
  uint8_t *cur = nullptr;
  uint8_t *end = nullptr;
  std::vector<yolt::ArrayRef<uint8_t>> resultChunks;
  std::vector<std::unique_ptr<uint8_t[]>> ownedBuffers;
  uint64_t resultChunksSize = 0;
  uint32_t requiredAlignment = 1;
};

} // namespace quor::bytecode::detail

#endif
