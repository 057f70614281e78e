#ifndef QUOR_READER_BYTES_BYTEREADER_H
#define QUOR_READER_BYTES_BYTEREADER_H

#include "bytes/ByteReadError.h"
#include "bytes/FieldLog.h"
#include "bytes/FieldName.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quor::bytes {

/// "1 byte", "2 bytes": a count and its noun, for messages.
std::string countOf(uint64_t count, std::string_view noun);
/// "block 3": a noun and an index, for messages.
std::string numbered(std::string_view noun, uint64_t index);

/// Decodes the varint of two to eight bytes at `at`, which must lie before
/// `end`, with one little-endian load of the eight bytes there, the bits
/// past the varint shifted out, and moves `at` past it; false, having read
/// nothing, when fewer than eight bytes up to `loadEnd` may be loaded, or
/// the varint is longer or runs past `end`.
inline bool decodeLoadedVarInt(const uint8_t *&at, const uint8_t *end, const uint8_t *loadEnd,
                               uint64_t &value) {
  if (loadEnd - at < 8 || *at == 0)
    return false;
  unsigned length = static_cast<unsigned>(std::countr_zero(*at)) + 1;
  if (length > static_cast<size_t>(end - at))
    return false;
  uint64_t word;
  std::memcpy(&word, at, 8);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  unsigned unused = 64 - 8 * length;
  value = (word << unused) >> (unused + length);
  at += length;
  return true;
}

/// The same for a varint of one to eight bytes: an odd first byte is the
/// whole varint.
inline bool decodeShortVarInt(const uint8_t *&at, const uint8_t *end, const uint8_t *loadEnd,
                              uint64_t &value) {
  if (at != end && (*at & 1)) {
    value = *at++ >> 1;
    return true;
  }
  return decodeLoadedVarInt(at, end, loadEnd, value);
}

/// A bounded cursor over part of a bytecode file. Offsets are absolute file
/// offsets; every read checks the bytes that remain before it touches them.
/// A failed read reports to the shared error slot (the first report stays)
/// and returns false, leaving the cursor where the failed field starts.
/// Both the reader library and the decoder of `quor-bytecode dump` read
/// through it; it knows the integer encodings, not the sections. Names of
/// fields and of the span are turned into text only when a read fails or a
/// field log is attached.
class ByteReader {
public:
  /// Reads `bytes`, whose first byte sits at `baseOffset` in the file.
  /// `boundName` names the span in messages, e.g. "section 1 (DialectTable)".
  ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset, std::string boundName,
             std::optional<ByteReadError> &error);
  /// The same, with a name that outlives the reader, such as a literal.
  ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset, const char *fixedName,
             std::optional<ByteReadError> &error)
      : bytes(bytes), baseOffset(baseOffset), fixedName(fixedName), error(&error),
        loadEnd(bytes.data() + bytes.size()) {}
  /// The same, with the name made by `makeName` when a message needs it.
  ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset,
             std::function<std::string()> makeName, std::optional<ByteReadError> &error);

  uint64_t offset() const { return baseOffset + position; }
  uint64_t endOffset() const { return baseOffset + bytes.size(); }
  uint64_t remaining() const { return bytes.size() - position; }
  bool atEnd() const { return position == bytes.size(); }
  std::string name() const {
    return makeName ? makeName() : fixedName ? std::string(fixedName) : boundName;
  }
  /// The bytes from the cursor to the end.
  std::span<const uint8_t> rest() const { return bytes.subspan(position); }

  /// Lets reads load the word at the cursor in one go up to `end`, past the
  /// end of the span, where the caller knows the memory to be readable, as
  /// in the rest of a file's buffer; nothing past the span counts as read.
  /// Readers split from this one may load as far.
  void allowLoadsUpTo(const uint8_t *end) {
    if (end > loadEnd)
      loadEnd = end;
  }
  const uint8_t *getLoadEnd() const { return loadEnd; }

  /// Moves past the next `count` bytes, which the caller took apart itself
  /// from `rest()`; `count` is at most `remaining()`.
  void skip(uint64_t count) { position += count; }
  bool isLogging() const { return log != nullptr; }

  /// Reports each field read from now on, here and in the readers split
  /// from this one, to `log`; null stops the reports.
  void setLog(FieldLog *fieldLog) { log = fieldLog; }
  /// Reports to the log, if any, a field that the caller took apart itself.
  void note(uint64_t at, uint64_t size, const FieldName &what, std::string_view value = {},
            FieldLog::ValueKind kind = FieldLog::ValueKind::Plain) const {
    if (log && size != 0) [[unlikely]]
      log->field(at, size, what, value, kind);
  }

  // Each read names the field in `what` ("the dialect count"), for messages.
  // The common case of each read is inline; longer encodings, logging and
  // failures go out of line.
  [[nodiscard]] bool peekByte(uint8_t &value, const FieldName &what) const;
  [[nodiscard]] bool readByte(uint8_t &value, const FieldName &what) {
    if (!log && position < bytes.size()) [[likely]] {
      value = bytes[position++];
      return true;
    }
    return readByteSlow(value, what);
  }
  [[nodiscard]] bool readVarInt(uint64_t &value, const FieldName &what) {
    if (!log && isOneByteVarInt()) [[likely]] {
      value = bytes[position++] >> 1;
      return true;
    }
    if (!log && readLoadedVarInt(value))
      return true;
    return readVarIntSlow(value, what);
  }
  [[nodiscard]] bool readSignedVarInt(int64_t &value, const FieldName &what);
  /// A varint whose lowest bit is a flag and whose other bits are the value.
  [[nodiscard]] bool readVarIntWithFlag(uint64_t &value, bool &flag, const FieldName &what) {
    if (!log && isOneByteVarInt()) [[likely]] {
      uint8_t byte = bytes[position++];
      flag = (byte >> 1) & 1;
      value = byte >> 2;
      return true;
    }
    return readVarIntWithFlagSlow(value, flag, what);
  }
  /// `count` bytes; a log shows them as text when `asText` is set.
  [[nodiscard]] bool readBytes(uint64_t count, std::span<const uint8_t> &value,
                               const FieldName &what, bool asText = false);
  /// The bytes up to a 0x00, which is consumed but not part of the result.
  [[nodiscard]] bool readNulTerminated(std::string_view &value, const FieldName &what);
  /// A count of entries that take at least `minEntrySize` bytes each; fails
  /// when that many entries cannot fit in the bytes that remain, so that no
  /// caller sizes anything by an unchecked count.
  [[nodiscard]] bool readCount(uint64_t &value, uint64_t minEntrySize, const FieldName &what) {
    uint64_t start = offset();
    if (!readVarInt(value, what))
      return false;
    return value <= remaining() / minEntrySize || failCount(start, value, what);
  }
  /// A varint that indexes a table of `count` entries, whose entries are
  /// called `table` in messages ("string").
  [[nodiscard]] bool readIndex(uint64_t &value, uint64_t count, const FieldName &what,
                               std::string_view table) {
    uint64_t start = offset();
    return readVarInt(value, what) &&
           (value < count || checkIndex(start, value, count, what, table));
  }
  /// Fails at `at` unless `value` indexes a table of `count` entries.
  [[nodiscard]] bool checkIndex(uint64_t at, uint64_t value, uint64_t count, const FieldName &what,
                                std::string_view table) const;
  /// Consumes 0xCB fill bytes until the offset from `origin` is a multiple of
  /// `alignment`; alignments 0 and 1 need none.
  [[nodiscard]] bool readAlignmentFill(uint64_t alignment, uint64_t origin, const FieldName &what);
  /// Splits off the next `count` bytes as a reader of their own named `name`.
  std::optional<ByteReader> split(uint64_t count, std::string name, const FieldName &what);
  std::optional<ByteReader> split(uint64_t count, std::function<std::string()> makeName,
                                  const FieldName &what);
  /// Fails when bytes remain.
  [[nodiscard]] bool expectEnd();

  /// Reports a failure at `at` and returns false.
  bool fail(uint64_t at, std::string message) const;

private:
  /// Most varints take one byte: an odd first byte.
  bool isOneByteVarInt() const { return position < bytes.size() && (bytes[position] & 1); }
  /// A varint of two to eight bytes at the cursor (see decodeLoadedVarInt).
  bool readLoadedVarInt(uint64_t &value) {
    const uint8_t *at = bytes.data() + position;
    if (!decodeLoadedVarInt(at, bytes.data() + bytes.size(), loadEnd, value))
      return false;
    position = static_cast<uint64_t>(at - bytes.data());
    return true;
  }
  bool readByteSlow(uint8_t &value, const FieldName &what);
  bool readVarIntSlow(uint64_t &value, const FieldName &what);
  bool readVarIntWithFlagSlow(uint64_t &value, bool &flag, const FieldName &what);
  [[nodiscard]] bool readUnloggedVarInt(uint64_t &value, const FieldName &what) {
    if (isOneByteVarInt()) {
      value = bytes[position++] >> 1;
      return true;
    }
    return readMultiByteVarInt(value, what);
  }
  bool readMultiByteVarInt(uint64_t &value, const FieldName &what);
  /// Logs an unsigned field; out of line, so that the reads stay lean.
  [[gnu::cold, gnu::noinline]] void noteUnsigned(uint64_t start, const FieldName &what,
                                                 uint64_t value) const;
  void noteNumber(uint64_t start, const FieldName &what, std::string_view value) const {
    log->field(baseOffset + start, position - start, what, value);
  }
  // Failures build their messages out of line, away from the reads.
  [[gnu::cold, gnu::noinline]] bool failCount(uint64_t at, uint64_t value,
                                              const FieldName &what) const;
  [[gnu::cold, gnu::noinline]] bool failTruncated(std::string_view prefix, const FieldName &what,
                                                  uint64_t needed) const;

  std::span<const uint8_t> bytes;
  uint64_t baseOffset;
  uint64_t position = 0;
  const char *fixedName = nullptr;
  std::string boundName;
  std::function<std::string()> makeName;
  std::optional<ByteReadError> *error;
  FieldLog *log = nullptr;
  /// How far a word may be loaded from.
  const uint8_t *loadEnd;
};

} // namespace quor::bytes

#endif
