/*
 * Turns the values that a dialect's encoder hands over into bytes in one emitter. Attributes,
 * types and resource handles are written as the numbers that the numbering gave them, strings as
 * indexes into the string section, and scalars and blobs directly. An entity without a number does
 * not stop the encoder: the failure is recorded, 0 is written in its place, and BytecodeWriter
 * gives up the file when it checks after the section.
 */
#include "writer/DialectWriter.h"

#include "numbering/EncoderDispatch.h"
#include "numbering/IRNumberingState.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/Dialect.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/StringSectionBuilder.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"
#include "yolt/raw_ostream.h"

#include <optional>
#include <string>
#include <type_traits>

using namespace quor;
using namespace quor::bytecode::detail;

namespace {

/// The message for an entity that an encoder writes but the numbering never
/// met, with the entity's printed form so that the encoder can be found.
template <class T> std::string notNumberedMessage(StringRef kind, T entity) {
  std::string message;
  yolt::raw_string_ostream os(message);
  os << kind << " '";
  entity.print(os);
  os << "' written by an encoder was not numbered";
  return message;
}

// Reinterprets the bytes without copying, so the result lives only as long as the blob.
ArrayRef<uint8_t> asBytes(ArrayRef<char> blob) {
  return ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(blob.data()), blob.size());
}

} // namespace

// Saves a lookup when the encoder writes its references in the order in which they were listed
// through expectReferences. Null means that the caller must look the value up itself.
template <class T> AttrTypeNumbering<T> *DialectWriter::takeExpected(T value) {
  if (expected.empty())
    return nullptr;
  AttrTypeNumbering<T> *record;
  if constexpr (std::is_same_v<T, Attribute>)
    record = expected.front().getAttribute();
  else
    record = expected.front().getType();
  // Not every reference is kept, and an encoder may write something else
  // than it did; both are looked up.
  if (!record || record->value != value)
    return nullptr;
  // Only a match advances the list. With A, B, C expected and A, C, B written, A matches, C meets
  // B and is looked up, and then B still matches.
  expected = expected.drop_front();
  return record;
}

unsigned DialectWriter::getAttributeNumber(Attribute attr) {
  if (AttributeNumbering *record = takeExpected(attr))
    return record->number;
  std::optional<unsigned> number = numberingState.lookupNumber(attr);
  if (!number) {
    encodingFailure.record(notNumberedMessage("attribute", attr));
    return 0;
  }
  return *number;
}

void DialectWriter::writeAttribute(Attribute attr) { emitter.emitVarInt(getAttributeNumber(attr)); }

// The flag marks a present attribute, which keeps attribute number 0 distinct from the plain 0
// written for null.
void DialectWriter::writeOptionalAttribute(Attribute attr) {
  if (!attr) {
    emitter.emitVarInt(0);
    return;
  }
  emitter.emitVarIntWithFlag(getAttributeNumber(attr), true);
}

void DialectWriter::writeType(Type type) {
  if (TypeNumbering *record = takeExpected(type)) {
    emitter.emitVarInt(record->number);
    return;
  }
  std::optional<unsigned> number = numberingState.lookupNumber(type);
  if (!number)
    encodingFailure.record(notNumberedMessage("type", type));
  emitter.emitVarInt(number.value_or(0));
}

// Handles are not part of the expected references, so each one is looked up.
void DialectWriter::writeResourceHandle(const AsmDialectResourceHandle &resource) {
  std::optional<unsigned> number = numberingState.lookupNumber(resource);
  if (!number) {
    Dialect *dialect = resource.getDialect();
    encodingFailure.record("resource handle " +
                           (dialect ? "of dialect '" + dialect->getNamespace().str() + "'"
                                    : std::string("without a dialect")) +
                           " written by an encoder was not numbered");
  }
  emitter.emitVarInt(number.value_or(0));
}

void DialectWriter::writeVarInt(uint64_t value) { emitter.emitVarInt(value); }

void DialectWriter::writeSignedVarInt(int64_t value) { emitter.emitSignedVarInt(value); }

// The width is not written, so the reader has to know it to pick the same one of the three forms.
void DialectWriter::writeAPIntWithKnownWidth(const APInt &value) {
  unsigned bitWidth = value.getBitWidth();

  // Narrow values fit a raw byte, which is shorter than any varint of them.
  if (bitWidth <= 8) {
    emitter.emitByte(static_cast<uint8_t>(value.getWord(0)));
    return;
  }

  // The word holds the value zero-extended, so values narrower than 64 bits
  // are never negative here.
  if (bitWidth <= 64) {
    // A 16-bit -1 is therefore written as 65535, while a 64-bit -1 fills the word and is written
    // as -1.
    emitter.emitSignedVarInt(static_cast<int64_t>(value.getWord(0)));
    return;
  }

  // Wide values: the words up to the highest set bit, least significant first.
  unsigned numActiveWords = value.getActiveWords();
  // The count tells the reader how many words follow, as leading zero words are dropped: a 128-bit
  // 5 is written as count 1 and then 5, a 128-bit -1 as count 2 and then -1 twice.
  emitter.emitVarInt(numActiveWords);
  for (unsigned i = 0; i != numActiveWords; ++i)
    emitter.emitSignedVarInt(static_cast<int64_t>(value.getWord(i)));
}

// Writes the bit pattern as an integer whose width selects the form, so a 32-bit float takes the
// varint path. The semantics are not written either; the reader must supply them.
void DialectWriter::writeAPFloatWithKnownSemantics(const APFloat &value) {
  const bool isDoubleDouble = &value.getSemantics() == &APFloat::PPCDoubleDouble();
  writeAPIntWithKnownWidth(isDoubleDouble ? value.bitcastToAPIntPPCDoubleDouble()
                                          : value.bitcastToAPInt());
}

// Only the index goes into this emitter. The text lands in the string section, which is written
// after the sections that add strings.
void DialectWriter::writeOwnedString(StringRef str) {
  emitter.emitVarInt(stringSection.insert(str));
}

void DialectWriter::writeOwnedBlob(ArrayRef<char> blob) {
  // The size comes first because nothing marks the end of the bytes; an empty blob is just size 0.
  emitter.emitVarInt(blob.size());
  emitter.emitOwnedBlob(asBytes(blob));
}

void DialectWriter::writeUnownedBlob(ArrayRef<char> blob) {
  emitter.emitVarInt(blob.size());
  emitter.emitBytes(asBytes(blob));
}

void DialectWriter::writeOwnedBool(bool value) { emitter.emitByte(value ? 1 : 0); }

int64_t DialectWriter::getBytecodeVersion() const { return bytecodeVersion; }

FailureOr<const DialectVersion *> DialectWriter::getDialectVersion(StringRef dialectName) const {
  return lookupDialectVersion(dialectVersionMap, dialectName);
}
