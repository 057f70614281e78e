#ifndef QUOR_NUMBERING_DIALECTTABLE_H
#define QUOR_NUMBERING_DIALECTTABLE_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "yolt/Allocator.h"
#include "yolt/DenseMap.h"
#include "yolt/MapVector.h"

#include <optional>

namespace quor {
class Dialect;
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

/// The dialects of the file, and the resources of each that the IR refers
/// to. A dialect is numbered in the order in which it is first met, either
/// as a loaded dialect or as a name alone; its resources are numbered in the
/// order in which the resource section writes them.
class DialectTable {
public:
  using DialectList = yolt::MapVector<StringRef, DialectNumbering *>;

  /// The record of the dialect, numbering it when it is new.
  DialectNumbering &number(StringRef name);
  /// As above, and keeps the dialect's interfaces.
  DialectNumbering &number(Dialect *dialect);
  /// Records references to resources of one dialect.
  void numberResources(Dialect *dialect, ArrayRef<AsmDialectResourceHandle> handles);
  /// Gives every referenced resource its number: per dialect in dialect
  /// order, first what the dialect builds for `root`, then its referenced
  /// resources that it did not build.
  void finalizeResourceNumbers(Operation *root);

  /// (name, record) pairs in number order.
  const DialectList &getDialects() const { return dialectsByName; }
  std::optional<unsigned> lookupResourceNumber(const AsmDialectResourceHandle &resource) const;
  unsigned getResourceNumber(const AsmDialectResourceHandle &resource) const {
    return resourcesByHandle.at(resource)->number;
  }

private:
  yolt::DenseMap<Dialect *, DialectNumbering *> dialectsByObject;
  DialectList dialectsByName;
  yolt::DenseMap<AsmDialectResourceHandle, DialectResourceNumbering *> resourcesByHandle;
  yolt::SpecificBumpPtrAllocator<DialectNumbering> dialectAllocator;
  yolt::SpecificBumpPtrAllocator<DialectResourceNumbering> resourceAllocator;
};

} // namespace quor::bytecode::detail

#endif
