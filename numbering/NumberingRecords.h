#ifndef QUOR_NUMBERING_NUMBERINGRECORDS_H
#define QUOR_NUMBERING_NUMBERINGRECORDS_H

#include "writer/InternalHeader.h"

#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/Types.h"
#include "yolt/LargeAllocation.h"
#include "yolt/MapVector.h"
#include "yolt/SetVector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quor {
class BytecodeDialectInterface;
class OpAsmDialectInterface;
} // namespace quor

namespace quor::bytecode::detail {

struct DialectNumbering;

/// The vectors of the numbering that grow with the size of the IR.
template <class T> using LargeVector = std::vector<T, yolt::LargeAllocator<T>>;

/// One distinct attribute (locations included) or type of the file.
template <class T> struct AttrTypeNumbering {
  explicit AttrTypeNumbering(T value) : value(value) {}

  T value;
  /// Final position in its table; 0 until the tables are ordered.
  unsigned number = 0;
  unsigned refCount = 1;
  /// The dialect under which the entry is filed.
  DialectNumbering *dialect = nullptr;
  /// Where the entry's nested references start in the numbering's list of
  /// them, and how many there are; see NestedReference.
  unsigned firstNestedReference = 0;
  unsigned numNestedReferences = 0;
};
using AttributeNumbering = AttrTypeNumbering<Attribute>;
using TypeNumbering = AttrTypeNumbering<Type>;

/// The record of an attribute or a type that an entry's encoders wrote while
/// the entry was numbered, kept in the order in which they wrote them. When
/// the encoders run again to write the entry, they write the same references
/// in the same order, whose numbers the records then give without a lookup.
/// References that the entries referenced a moment before answered are left
/// out: they are mostly to shared entries that the writer finds among its
/// recent lookups as well.
class NestedReference {
public:
  explicit NestedReference(AttributeNumbering *attribute)
      : bits(reinterpret_cast<uintptr_t>(attribute)) {}
  explicit NestedReference(TypeNumbering *type)
      : bits(reinterpret_cast<uintptr_t>(type) | kIsType) {}

  /// The record, or null when the reference is of the other kind.
  AttributeNumbering *getAttribute() const {
    return bits & kIsType ? nullptr : reinterpret_cast<AttributeNumbering *>(bits);
  }
  TypeNumbering *getType() const {
    return bits & kIsType ? reinterpret_cast<TypeNumbering *>(bits & ~kIsType) : nullptr;
  }

private:
  /// Records are aligned, which leaves the low bit free for the kind.
  static constexpr uintptr_t kIsType = 1;
  static_assert(alignof(TypeNumbering) > kIsType);
  uintptr_t bits;
};

/// One distinct operation name of the file.
struct OpNameNumbering {
  explicit OpNameNumbering(OperationName name) : name(name) {}

  OperationName name;
  DialectNumbering *dialect = nullptr;
  /// Final position in the operation-name table; 0 until it is ordered.
  unsigned number = 0;
  unsigned refCount = 1;
};

/// An operation with regions under the root, the root included. The
/// structure keeps these by ordinal, the order of the walk in pre-order.
struct OperationNumbering {
  enum class Isolation : uint8_t { Undecided, Yes, No };

  explicit OperationNumbering(unsigned number) : number(number) {}

  /// Position in a pre-order walk from the root, which is 0.
  unsigned number;
  /// Whether no value defined outside the operation is used inside it.
  Isolation isolatedFromAbove = Isolation::Undecided;
  /// The number of operations nested in its regions.
  unsigned numNestedOps = 0;
  /// One past the ordinal of the last operation with regions nested in it:
  /// the ordinal of the next one after it.
  unsigned endOrdinal = 0;
  /// Where the indexes of its regions start in the structure's list of them.
  unsigned firstRegionSlot = 0;
  /// The ordinal of the innermost operation with regions that encloses it,
  /// or kNoParent for the root.
  unsigned parentOrdinal = kNoParent;
  static constexpr unsigned kNoParent = ~0u;
};

/// One block under the root. The structure keeps these by the position of
/// the block among all blocks in pre-order.
struct BlockNumbering {
  /// Position of the block in its region, from 0.
  unsigned number;
  unsigned numOps;
  /// Position of the first argument among the values defined directly in
  /// the region; the arguments follow one another.
  unsigned firstArgumentPosition;
  /// The `index` of the region that holds the block.
  unsigned regionIndex;
  /// Position of the first operation in a pre-order walk from the root.
  unsigned firstOpNumber;
  /// The ordinal that the first operation with regions in the block has, if
  /// there is one.
  unsigned firstRegionOpOrdinal;
  /// The position of the block after this one and those nested in it: that
  /// of the next block in the region, if there is one.
  unsigned endPosition;
};

/// The number of a value and the region that defines it.
struct ValueNumbering {
  unsigned number;
  /// The `index` of the defining region; 0 for the results of the root,
  /// which no region of the file defines.
  unsigned regionIndex;
};

/// One non-empty region under the root.
struct RegionNumbering {
  unsigned numBlocks;
  /// The number of values defined directly in the region.
  unsigned numValues;
  /// Position in a pre-order walk from the root, from 1.
  unsigned index;
  /// The position of its first block among all blocks in pre-order.
  unsigned firstBlockPosition;
};

/// One referenced resource of a dialect.
struct DialectResourceNumbering {
  explicit DialectResourceNumbering(std::string key) : key(std::move(key)) {}

  std::string key;
  unsigned number = 0;
  /// True until the dialect's resource builder produces data for the key.
  bool declarationOnly = true;
};

/// A dialect of the file, or another name under which entries are filed.
struct DialectNumbering {
  DialectNumbering(StringRef name, unsigned number) : name(name), number(number) {}

  /// Not owned: the dialect's namespace or a name given by an encoder.
  StringRef name;
  /// Position in the dialect list.
  unsigned number;
  /// Set only for dialects met as loaded dialect objects.
  const BytecodeDialectInterface *bytecodeInterface = nullptr;
  const OpAsmDialectInterface *asmInterface = nullptr;
  /// The dialect's resource handles that the IR refers to, in first-seen order.
  yolt::SetVector<AsmDialectResourceHandle> referencedResources;
  /// One record per distinct resource key; keys refer to the records' own key.
  yolt::MapVector<StringRef, DialectResourceNumbering *> resourcesByKey;
};

} // namespace quor::bytecode::detail

#endif
