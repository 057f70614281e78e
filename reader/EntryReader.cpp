/*
 * Gives a dialect's reading code the fields of an entry, decoded from a byte cursor and resolved
 * through the file's tables. Every method that consumes bytes first asks mustGiveUp, so nothing
 * more is read once the file has failed or while the attribute and type table is deferring. Errors
 * are recorded in the file state with an offset, and the caller sees only failure, which it should
 * pass on at once.
 */
#include "reader/EntryReader.h"

#include "quor/IR/AsmResources.h"
#include "reader/FileState.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::reader;

LogicalResult EntryReader::fail(uint64_t offset, std::string message) {
  file.fail(offset, std::move(message));
  return failure();
}

// The two cases look alike to the caller, but a deferral records no error: the methods then return
// failure without a message.
bool EntryReader::mustGiveUp() const { return file.attrTypes.isDeferring() || file.hasFailed(); }

// Returns failure in every case, so callers can return it directly. The message is dropped when
// giving up, so a complaint that merely follows from an earlier failure or a deferral is not
// recorded. The offset is the cursor's present position, not the start of the field complained
// about.
LogicalResult EntryReader::emitError(const Twine &message) {
  if (!mustGiveUp())
    file.fail(bytes.offset(), message.str());
  return failure();
}

LogicalResult EntryReader::readEntryIndex(uint64_t count, uint64_t &index, std::string_view what,
                                          std::string_view table) {
  if (mustGiveUp())
    return failure();
  return success(bytes.readIndex(index, count, what, table));
}

LogicalResult EntryReader::readAttribute(Attribute &result) {
  uint64_t index;
  if (failed(readEntryIndex(file.attrTypes.size(EntryKind::Attribute), index, "an attribute number",
                            "attribute")))
    return failure();
  result = file.attrTypes.getAttribute(index);
  // A null from the table becomes failure, so after success the attribute can be used without a
  // null check.
  return success(static_cast<bool>(result));
}

LogicalResult EntryReader::readOptionalAttribute(Attribute &result) {
  if (mustGiveUp())
    return failure();
  uint64_t start = bytes.offset();
  uint64_t index;
  bool present;
  if (!bytes.readVarIntWithFlag(index, present, "an optional attribute"))
    return failure();
  // Absence succeeds with a null result, so unlike with readAttribute callers must test it. The
  // index beside a cleared flag has to be 0, leaving absence a single encoding.
  if (!present) {
    if (index != 0)
      return fail(start, "an absent optional attribute is 0x01, not a number");
    result = Attribute();
    return success();
  }
  if (!bytes.checkIndex(start, index, file.attrTypes.size(EntryKind::Attribute),
                        "an optional attribute", "attribute"))
    return failure();
  result = file.attrTypes.getAttribute(index);
  return success(static_cast<bool>(result));
}

LogicalResult EntryReader::readType(Type &result) {
  uint64_t index;
  if (failed(readEntryIndex(file.attrTypes.size(EntryKind::Type), index, "a type number", "type")))
    return failure();
  result = file.attrTypes.getType(index);
  return success(static_cast<bool>(result));
}

// The offset is taken before the number is read, so that getHandle is given where the number
// begins.
FailureOr<AsmDialectResourceHandle> EntryReader::readResourceHandle() {
  uint64_t start = bytes.offset();
  uint64_t number;
  if (failed(readEntryIndex(file.resources.getNumDialectResources(), number, "a resource handle",
                            "dialect resource")))
    return failure();
  return file.resources.getHandle(number, start);
}

LogicalResult EntryReader::readVarInt(uint64_t &result) {
  if (mustGiveUp())
    return failure();
  return success(bytes.readVarInt(result, "a varint"));
}

LogicalResult EntryReader::readSignedVarInt(int64_t &result) {
  if (mustGiveUp())
    return failure();
  return success(bytes.readSignedVarInt(result, "a signed varint"));
}

// The width alone selects one of three encodings, so it must equal the width used in writing. A
// value with bits above the width is refused rather than cut down.
FailureOr<APInt> EntryReader::readAPIntWithKnownWidth(unsigned bitWidth) {
  if (mustGiveUp())
    return failure();
  uint64_t start = bytes.offset();
  auto tooWide = [&] {
    return fail(start,
                "the integer does not fit its width of " + std::to_string(bitWidth) + " bits");
  };
  if (bitWidth == 0)
    return fail(start, "an integer cannot have width 0");
  // Narrow values are one raw byte.
  if (bitWidth <= 8) {
    uint8_t byte;
    if (!bytes.readByte(byte, "an integer"))
      return failure();
    // For width 3, byte 7 passes and byte 9 fails, since 9 >> 3 is 1. Width 8 uses the whole byte
    // and needs no check.
    if (bitWidth < 8 && (byte >> bitWidth) != 0)
      return tooWide();
    return APInt(bitWidth, byte);
  }
  // Up to 64 bits, the value zero-extended, as a signed varint.
  if (bitWidth <= 64) {
    int64_t value;
    if (!bytes.readSignedVarInt(value, "an integer"))
      return failure();
    auto word = static_cast<uint64_t>(value);
    // Shifting a 64-bit word by 64 is undefined, so width 64 skips the test. At width 16 all ones
    // must arrive as 65535; -1 would set the upper bits and fail.
    if (bitWidth < 64 && (word >> bitWidth) != 0)
      return tooWide();
    return APInt(bitWidth, word);
  }
  // Wider values: a word count, then the words, least significant first.
  uint64_t numWords;
  if (!bytes.readVarInt(numWords, "the word count of an integer"))
    return failure();
  unsigned maxWords = APInt::getNumWords(bitWidth);
  // Checked before the loop, so the count cannot make it collect more words than the width can
  // hold.
  if (numWords == 0 || numWords > maxWords)
    return fail(start, "an integer of " + std::to_string(bitWidth) + " bits has " +
                           std::to_string(numWords) + " words, expected 1 to " +
                           std::to_string(maxWords));
  SmallVector<uint64_t, 4> words;
  for (uint64_t i = 0; i < numWords; ++i) {
    int64_t word;
    if (!bytes.readSignedVarInt(word, "a word of an integer"))
      return failure();
    words.push_back(static_cast<uint64_t>(word));
  }
  // A width of 100 has at most 2 words, and the second may use only 100 % 64 = 36 bits. With fewer
  // words, or a width that is a multiple of 64, no bits can lie above the width.
  unsigned topBits = bitWidth % 64;
  if (numWords == maxWords && topBits != 0 && (words.back() >> topBits) != 0)
    return tooWide();
  return APInt(bitWidth, ArrayRef<uint64_t>(words));
}

// The float travels as its bit pattern, so its size picks the encoding: a 32-bit format takes the
// signed varint path.
FailureOr<APFloat> EntryReader::readAPFloatWithKnownSemantics(const yolt::fltSemantics &semantics) {
  FailureOr<APInt> bits = readAPIntWithKnownWidth(APFloat::getSizeInBits(semantics));
  if (failed(bits))
    return failure();
  return APFloat(semantics, *bits);
}

LogicalResult EntryReader::readString(StringRef &result) {
  if (mustGiveUp())
    return failure();
  return success(file.strings.readString(bytes, result, "a string"));
}

LogicalResult EntryReader::readStringAttr(QuorContext *context, StringAttr &result) {
  if (mustGiveUp())
    return failure();
  // The table's attributes belong to the context being read into.
  if (context != file.context)
    return DialectBytecodeReader::readStringAttr(context, result);
  return success(file.strings.readStringAttr(bytes, context, result, "a string"));
}

LogicalResult EntryReader::readBlob(ArrayRef<char> &result) {
  if (mustGiveUp())
    return failure();
  uint64_t length;
  std::span<const uint8_t> data;
  if (!bytes.readVarInt(length, "the length of a blob") || !bytes.readBytes(length, data, "a blob"))
    return failure();
  // The bytes are not copied here: the result is a view, valid only as long as the memory behind
  // it.
  result = ArrayRef<char>(reinterpret_cast<const char *>(data.data()), data.size());
  return success();
}

LogicalResult EntryReader::readBool(bool &result) {
  if (mustGiveUp())
    return failure();
  uint64_t start = bytes.offset();
  uint8_t byte;
  if (!bytes.readByte(byte, "a bool"))
    return failure();
  // Other non-zero bytes are refused rather than taken as true, so each value has one encoding.
  if (byte > 1)
    return fail(start, "a bool is 0x00 or 0x01, not " + std::to_string(unsigned(byte)));
  result = byte == 1;
  return success();
}

int64_t EntryReader::getBytecodeVersion() const { return file.version; }

// A dialect that is listed but has no version read gives failure, just like one not listed. The
// table keeps ownership of the version returned.
FailureOr<const DialectVersion *> EntryReader::getDialectVersion(StringRef dialectName) const {
  for (const DialectEntry &dialect : file.dialects.getDialects())
    if (dialect.name == dialectName && dialect.version)
      return static_cast<const DialectVersion *>(dialect.version.get());
  return failure();
}
