#ifndef QUOR_IR_ATTRTYPEBYTECODEREADER_H
#define QUOR_IR_ATTRTYPEBYTECODEREADER_H

#include "quor/IR/DialectBytecodeReader.h"

#include <functional>
#include <memory>

namespace quor {

/// A caller-supplied reader for attribute or type entries, the read side of
/// `AttrTypeBytecodeWriter`: tried, in order, before the dialect's own
/// reader on every custom entry. `dialectName` is the dialect group the
/// entry is filed under. A reader that reads the entry sets `entity`; one
/// that leaves `entity` null and succeeds passes the entry on (the next
/// reader starts from the entry's first byte again); failure means the
/// entry is malformed.
template <class T> class AttrTypeBytecodeReader {
public:
  using Callable = std::function<LogicalResult(DialectBytecodeReader &, StringRef, T &)>;

  virtual ~AttrTypeBytecodeReader() = default;

  virtual LogicalResult read(DialectBytecodeReader &reader, StringRef dialectName, T &entity) = 0;

  /// Wraps a callable as a reader object.
  static std::unique_ptr<AttrTypeBytecodeReader<T>> fromCallable(Callable callable) {
    struct Wrapper final : AttrTypeBytecodeReader<T> {
      explicit Wrapper(Callable fn) : fn(std::move(fn)) {}
      LogicalResult read(DialectBytecodeReader &reader, StringRef dialectName, T &entity) override {
        return fn(reader, dialectName, entity);
      }
      Callable fn;
    };
    return std::make_unique<Wrapper>(std::move(callable));
  }
};

} // namespace quor

#endif
