#ifndef QUOR_TESTS_DIALECTS_TESTCALLBACKS_H
#define QUOR_TESTS_DIALECTS_TESTCALLBACKS_H

#include "helpers/EncoderCallLog.h"

#include "quor/IR/AttrTypeBytecodeWriter.h"
#include "quor/IR/Dialect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace quor::test {

/// The calls of one configurable callback, shared between the callback and
/// the test that looks at them.
struct CallbackCounters {
  unsigned successes = 0;
  /// Every call, accepted or declined.
  EncoderCallLog calls;
};

/// How a callback made by makeAttributeCallback or makeTypeCallback behaves.
template <class T> struct CallbackOptions {
  /// The entries the callback encodes; it declines the others, writing
  /// nothing of its own. Unset, it accepts every entry.
  std::function<bool(T)> accepts;
  /// Written as a varint for every accepted entry, so that a test can tell
  /// which encoder wrote an entry.
  uint64_t marker = 0;
  /// When set, accepted entries are filed under this dialect group.
  std::optional<std::string> dialectGroup;
  /// Runs on every call before the callback accepts or declines; whatever it
  /// writes stays written, also when the callback then declines.
  std::function<void(T, DialectBytecodeWriter &)> prelude;
  /// Receives the counts; may be null.
  std::shared_ptr<CallbackCounters> counters;
};

std::unique_ptr<AttrTypeBytecodeWriter<Attribute>>
makeAttributeCallback(CallbackOptions<Attribute> options);
std::unique_ptr<AttrTypeBytecodeWriter<Type>> makeTypeCallback(CallbackOptions<Type> options);

/// An `accepts` predicate for the entries of one dialect.
template <class T> std::function<bool(T)> inDialect(StringRef dialectNamespace) {
  return [dialectNamespace = dialectNamespace.str()](T entity) {
    return entity.getDialect().getNamespace() == dialectNamespace;
  };
}

/// An `accepts` predicate for the entries of one kind.
template <class KindT>
std::function<bool(std::conditional_t<std::is_base_of_v<Attribute, KindT>, Attribute, Type>)>
ofKind() {
  return [](auto entity) { return entity.template isa<KindT>(); };
}

} // namespace quor::test

#endif
