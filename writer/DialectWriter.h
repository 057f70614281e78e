#ifndef QUOR_WRITER_DIALECTWRITER_H
#define QUOR_WRITER_DIALECTWRITER_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "quor/IR/DialectBytecodeWriter.h"
#include "quor/IR/DialectVersion.h"
#include "yolt/StringMap.h"

#include <cstdint>
#include <memory>

namespace quor::bytecode::detail {

class EncodingEmitter;
class EncodingFailure;
class IRNumberingState;
class StringSectionBuilder;

/// The payload writer handed to dialects, custom encoders and property
/// encoders while the file is written: attributes, types and resource handles
/// become their numbers, strings become string-table indices, and everything
/// else is encoded in place. A reference to an entity that the numbering never
/// numbered cannot be written faithfully; it is recorded in `encodingFailure`
/// (and written as 0 so that the encoder can carry on).
class DialectWriter : public DialectBytecodeWriter {
public:
  DialectWriter(int64_t bytecodeVersion, EncodingEmitter &emitter,
                const IRNumberingState &numberingState, StringSectionBuilder &stringSection,
                const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersionMap,
                EncodingFailure &encodingFailure)
      : bytecodeVersion(bytecodeVersion), emitter(emitter), numberingState(numberingState),
        stringSection(stringSection), dialectVersionMap(dialectVersionMap),
        encodingFailure(encodingFailure) {}

  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeResourceHandle(const AsmDialectResourceHandle &resource) override;

  void writeVarInt(uint64_t value) override;
  void writeSignedVarInt(int64_t value) override;
  void writeAPIntWithKnownWidth(const APInt &value) override;
  void writeAPFloatWithKnownSemantics(const APFloat &value) override;

  void writeOwnedString(StringRef str) override;
  void writeOwnedBlob(ArrayRef<char> blob) override;
  void writeUnownedBlob(ArrayRef<char> blob) override;
  void writeOwnedBool(bool value) override;

  int64_t getBytecodeVersion() const override;
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override;

  /// References that the encoders about to run wrote while their entry was
  /// numbered: those that they write again in the same order take their
  /// numbers from these records instead of from a lookup.
  void expectReferences(ArrayRef<NestedReference> references) { expected = references; }

private:
  /// The number of `attr`, or 0 after recording that it was never numbered.
  unsigned getAttributeNumber(Attribute attr);
  /// The record of the next expected reference, which it consumes, when it
  /// is of `value`; otherwise null.
  template <class T> AttrTypeNumbering<T> *takeExpected(T value);

  int64_t bytecodeVersion;
  EncodingEmitter &emitter;
  const IRNumberingState &numberingState;
  StringSectionBuilder &stringSection;
  const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersionMap;
  EncodingFailure &encodingFailure;
  ArrayRef<NestedReference> expected;
};

} // namespace quor::bytecode::detail

#endif
