#ifndef QUOR_IR_DIALECTBYTECODEWRITER_H
#define QUOR_IR_DIALECTBYTECODEWRITER_H

#include "quor/IR/Attributes.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <cstdint>

namespace quor {

class AsmDialectResourceHandle;

/// The interface through which dialects, encoders and operations write their
/// payloads into a bytecode file. The slot order of the virtual operations is
/// part of the contract between the IR library and the writer.
class DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter() {}

  virtual void writeAttribute(Attribute attr) = 0;
  /// Writes a possibly null attribute.
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  virtual void writeType(Type type) = 0;
  virtual void writeResourceHandle(const AsmDialectResourceHandle &resource) = 0;

  virtual void writeVarInt(uint64_t value) = 0;
  virtual void writeSignedVarInt(int64_t value) = 0;
  virtual void writeAPIntWithKnownWidth(const APInt &value) = 0;
  virtual void writeAPFloatWithKnownSemantics(const APFloat &value) = 0;

  /// The string must stay alive until the write has finished.
  virtual void writeOwnedString(StringRef str) = 0;
  /// The bytes must stay alive until the write has finished; they are not copied.
  virtual void writeOwnedBlob(ArrayRef<char> blob) = 0;
  /// The bytes are copied during the call.
  virtual void writeUnownedBlob(ArrayRef<char> blob) = 0;
  virtual void writeOwnedBool(bool value) = 0;

  virtual int64_t getBytecodeVersion() const = 0;
  virtual FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const = 0;

  template <class T> FailureOr<const T *> getDialectVersion(StringRef dialectName) const {
    return castDialectVersion<T>(getDialectVersion(dialectName));
  }
};

} // namespace quor

#endif
