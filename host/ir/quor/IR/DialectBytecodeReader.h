#ifndef QUOR_IR_DIALECTBYTECODEREADER_H
#define QUOR_IR_DIALECTBYTECODEREADER_H

#include "quor/IR/Attributes.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "yolt/APFloat.h"
#include "yolt/APInt.h"

#include <cstdint>

namespace quor {

class AsmDialectResourceHandle;

/// The interface through which dialects, callbacks and operations read back
/// the payloads that they wrote through `DialectBytecodeWriter`. Every read
/// mirrors one write and checks the bytes that remain: a read that cannot be
/// satisfied reports why, with the byte offset, and returns failure, so that
/// the caller only has to pass the failure on.
class DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader() {}

  /// Records an error at the current position, unless an earlier one was
  /// recorded, and returns failure.
  virtual LogicalResult emitError(const Twine &message) = 0;

  virtual LogicalResult readAttribute(Attribute &result) = 0;
  /// Reads a possibly null attribute.
  virtual LogicalResult readOptionalAttribute(Attribute &result) = 0;
  virtual LogicalResult readType(Type &result) = 0;
  /// The handle of the resource that `writeResourceHandle` wrote.
  virtual FailureOr<AsmDialectResourceHandle> readResourceHandle() = 0;

  virtual LogicalResult readVarInt(uint64_t &result) = 0;
  virtual LogicalResult readSignedVarInt(int64_t &result) = 0;
  virtual FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) = 0;
  virtual FailureOr<APFloat> readAPFloatWithKnownSemantics(const yolt::fltSemantics &semantics) = 0;

  /// The string stays valid as long as the buffer that is being read.
  virtual LogicalResult readString(StringRef &result) = 0;
  /// Reads a string as the StringAttr of `context` that holds it. A reader
  /// may keep the attribute made for each string of its file, so that a
  /// string read many times is uniqued once.
  virtual LogicalResult readStringAttr(QuorContext *context, StringAttr &result) {
    StringRef text;
    if (failed(readString(text)))
      return failure();
    result = StringAttr::get(context, text);
    return success();
  }
  /// The bytes stay valid as long as the buffer that is being read.
  virtual LogicalResult readBlob(ArrayRef<char> &result) = 0;
  virtual LogicalResult readBool(bool &result) = 0;

  /// Whether the payload being read has no bytes left: a payload that ends
  /// in a field written only sometimes (a version record's trailing
  /// attribute, say) asks this before reading it.
  virtual bool atEnd() const = 0;

  /// The format version of the file being read.
  virtual int64_t getBytecodeVersion() const = 0;
  /// The version record that the named dialect read from the file; failure
  /// when the file has none for it.
  virtual FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const = 0;

  template <class T> FailureOr<const T *> getDialectVersion(StringRef dialectName) const {
    return castDialectVersion<T>(getDialectVersion(dialectName));
  }

  /// Reads a varint that must fit in `T`.
  template <class T> LogicalResult readVarInt(T &result) {
    uint64_t value;
    if (failed(readVarInt(value)))
      return failure();
    if (value > static_cast<uint64_t>(static_cast<T>(-1)))
      return emitError("value " + Twine(value) + " does not fit its field");
    result = static_cast<T>(value);
    return success();
  }
  /// Reads an attribute that must be of kind `T`.
  template <class T> LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (failed(readAttribute(attr)))
      return failure();
    if (!attr.isa<T>())
      return emitError("expected an attribute of another kind");
    result = attr.cast<T>();
    return success();
  }
  template <class T> LogicalResult readType(T &result) {
    Type type;
    if (failed(readType(type)))
      return failure();
    if (!type.isa<T>())
      return emitError("expected a type of another kind");
    result = type.cast<T>();
    return success();
  }
};

} // namespace quor

#endif
