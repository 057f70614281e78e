#ifndef QUOR_IR_ATTRTYPEBYTECODEWRITER_H
#define QUOR_IR_ATTRTYPEBYTECODEWRITER_H

#include "quor/IR/DialectBytecodeWriter.h"

#include <functional>
#include <memory>
#include <optional>

namespace quor {

/// A caller-supplied encoder for attributes or types, tried before the
/// dialect's own encoder. On success it may name a dialect group under which
/// the entry is filed instead of its own dialect.
template <class T> class AttrTypeBytecodeWriter {
public:
  using Callable =
      std::function<LogicalResult(T, std::optional<StringRef> &, DialectBytecodeWriter &)>;

  virtual ~AttrTypeBytecodeWriter() = default;

  virtual LogicalResult write(T entity, std::optional<StringRef> &dialectGroupName,
                              DialectBytecodeWriter &writer) = 0;

  /// Wraps a callable as an encoder object.
  static std::unique_ptr<AttrTypeBytecodeWriter<T>> fromCallable(Callable callable) {
    struct Wrapper final : AttrTypeBytecodeWriter<T> {
      explicit Wrapper(Callable fn) : fn(std::move(fn)) {}
      LogicalResult write(T entity, std::optional<StringRef> &dialectGroupName,
                          DialectBytecodeWriter &writer) override {
        return fn(entity, dialectGroupName, writer);
      }
      Callable fn;
    };
    return std::make_unique<Wrapper>(std::move(callable));
  }
};

} // namespace quor

#endif
