#ifndef QUOR_NUMBERING_IRNUMBERINGSTATE_H
#define QUOR_NUMBERING_IRNUMBERINGSTATE_H

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/Bytecode/Export.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/DialectBytecodeWriter.h"
#include "quor/IR/DialectVersion.h"
#include "quor/IR/Location.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "quor/IR/Value.h"
#include "yolt/Allocator.h"
#include "yolt/DenseMap.h"
#include "yolt/DenseSet.h"
#include "yolt/LargeAllocation.h"
#include "yolt/MapVector.h"
#include "yolt/PointerCache.h"
#include "yolt/SetVector.h"
#include "yolt/StringMap.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor {
class Block;
class BytecodeDialectInterface;
class Dialect;
class OpAsmDialectInterface;
class Operation;
class Region;
} // namespace quor

namespace quor::bytecode::detail {

struct DialectNumbering;

/// The vectors of the numbering that grow with the size of the IR.
template <class T> using LargeVector = std::vector<T, yolt::LargeAllocator<T>>;

/// One distinct attribute (locations included) of the file.
struct AttributeNumbering {
  explicit AttributeNumbering(Attribute value) : value(value) {}

  Attribute value;
  /// Final position in the attribute table; 0 until the tables are ordered.
  unsigned number = 0;
  unsigned refCount = 1;
  /// The dialect under which the entry is filed.
  DialectNumbering *dialect = nullptr;
};

/// One distinct type of the file.
struct TypeNumbering {
  explicit TypeNumbering(Type value) : value(value) {}

  Type value;
  /// Final position in the type table; 0 until the tables are ordered.
  unsigned number = 0;
  unsigned refCount = 1;
  DialectNumbering *dialect = nullptr;
};

/// One distinct operation name of the file.
struct OpNameNumbering {
  OpNameNumbering(DialectNumbering *dialect, OperationName name) : dialect(dialect), name(name) {}

  DialectNumbering *dialect;
  OperationName name;
  /// Final position in the operation-name table; 0 until it is ordered.
  unsigned number = 0;
  unsigned refCount = 1;
};

/// An operation with regions under the root, the root included.
struct OperationNumbering {
  enum class Isolation : uint8_t { Undecided, Yes, No };

  explicit OperationNumbering(unsigned number) : number(number) {}

  /// Position in a pre-order walk from the root, which is 0.
  unsigned number;
  /// Whether no value defined outside the operation is used inside it.
  Isolation isolatedFromAbove = Isolation::Undecided;
  /// The number of operations nested in its regions.
  unsigned numNestedOps = 0;
};

/// One block under the root.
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

/// The numbering pass of the writer: gives a dense number to every value,
/// block, operation, attribute, type, operation name, dialect and dialect
/// resource that the file refers to, counts how often each attribute, type
/// and operation name is referenced, and orders those tables for compact
/// output. The whole pass runs in the constructor; afterwards the state is
/// read-only input for the section writers.
///
/// Records of the tables live in per-kind arenas and never move, so the maps
/// and lists hold plain pointers. What is kept per operation, block and
/// region is small and held in the maps themselves, which are sized from the
/// counts of a first walk. A value's number follows from its owner's entry,
/// so values need no map of their own. The hash maps are keyed by IR identity
/// and never iterated for output; every order the file depends on comes from
/// the lists and the insertion-ordered containers.
class IRNumberingState {
public:
  using DialectList = yolt::MapVector<StringRef, DialectNumbering *>;

  /// Stands for a position in pre-order that is not known.
  static constexpr size_t kNoPosition = SIZE_MAX;

  QUOR_BYTECODE_EXPORT IRNumberingState(Operation *root, const BytecodeWriterConfig &config);
  IRNumberingState(const IRNumberingState &) = delete;
  IRNumberingState &operator=(const IRNumberingState &) = delete;
  ~IRNumberingState();

  /// The numbering twin of the writer's DialectWriter: encoders write through
  /// it during numbering, and it numbers what they refer to instead of
  /// producing bytes.
  class NumberingDialectWriter;

  //===--------------------------------------------------------------------===//
  // Numbering operations
  //===--------------------------------------------------------------------===//

  /// Numbers one operation without descending into its regions.
  QUOR_BYTECODE_EXPORT void number(Operation &op);
  QUOR_BYTECODE_EXPORT void number(Region &region);
  QUOR_BYTECODE_EXPORT void number(Block &block);
  /// Records one reference; the first reference also numbers what the
  /// entry's encoding refers to.
  QUOR_BYTECODE_EXPORT void number(Attribute attr);
  QUOR_BYTECODE_EXPORT void number(Type type);
  /// Records one reference to the location, or to the unknown location when
  /// locations are elided.
  QUOR_BYTECODE_EXPORT void number(Location loc);
  QUOR_BYTECODE_EXPORT void number(OperationName name);
  /// Records references to resources of one dialect.
  QUOR_BYTECODE_EXPORT void number(Dialect *dialect, ArrayRef<AsmDialectResourceHandle> handles);
  QUOR_BYTECODE_EXPORT DialectNumbering &numberDialect(Dialect *dialect);
  QUOR_BYTECODE_EXPORT DialectNumbering &numberDialect(StringRef name);

  /// Gives every operation under `root` its pre-order number and its
  /// isolated-from-above decision.
  QUOR_BYTECODE_EXPORT void computeGlobalNumberingState(Operation *root);
  /// Gives every referenced dialect resource its number, in the order in
  /// which the resource section writes them.
  QUOR_BYTECODE_EXPORT void finalizeDialectResourceNumberings(Operation *root);

  //===--------------------------------------------------------------------===//
  // Accessors
  //===--------------------------------------------------------------------===//

  /// The number of the location, or of the unknown location when locations
  /// are elided.
  QUOR_BYTECODE_EXPORT unsigned getNumber(Location loc) const;
  QUOR_BYTECODE_EXPORT int64_t getDesiredBytecodeVersion() const;

  /// The lookups below expect an entity that this pass numbered.
  unsigned getNumber(Attribute attr) const {
    return numberOf(findRecord(attr, attributes.map, attributes.recent));
  }
  unsigned getNumber(Type type) const {
    return numberOf(findRecord(type, types.map, types.recent));
  }
  unsigned getNumber(OperationName name) const {
    return numberOf(findRecord(name, opNameNumberings, recentOpNames));
  }
  unsigned getNumber(Value value) const;
  unsigned getNumber(Block *block) const { return blockNumberings.at(block).number; }
  unsigned getNumber(Operation *op) const;
  unsigned getNumber(const AsmDialectResourceHandle &resource) const {
    return resourcesByHandle.at(resource)->number;
  }

  /// The number of an entity, or nothing when this pass never numbered it.
  std::optional<unsigned> lookupNumber(Attribute attr) const;
  std::optional<unsigned> lookupNumber(Type type) const;
  std::optional<unsigned> lookupNumber(const AsmDialectResourceHandle &resource) const;
  std::optional<unsigned> lookupNumber(Operation *op) const;
  /// The number and defining region of a value, or nothing when the value is
  /// not defined under the root (the root's own results excepted). A use at
  /// `nearPosition` in pre-order, when given, speeds up finding a value
  /// defined shortly before it.
  std::optional<ValueNumbering> lookupValue(Value value, size_t nearPosition = kNoPosition) const;

  bool isIsolatedFromAbove(Operation *op) const;
  /// Whether a use list of `value` may differ from the default order. When
  /// not, every use of the value under the root comes, in use-list order,
  /// before the uses that the walk from the root meets earlier.
  bool hasValuesOutOfOrder() const { return !valuesOutOfOrder.empty(); }
  bool mayHaveUseListOrder(Value value) const {
    return !valuesOutOfOrder.empty() && valuesOutOfOrder.contains(value);
  }
  /// Called as the writer starts on the operation at `position` in
  /// pre-order: starts loading what the operations a little further on will
  /// read, the operations themselves and then the entries they look up, so
  /// that the loads overlap with the work instead of waiting one by one.
  void prefetchForWrite(size_t position) const;
  /// The number of the location of the operation at `position` in pre-order,
  /// as the constructor numbered it.
  unsigned getLocationNumber(size_t position) const { return locationRecords[position]->number; }
  /// (number of blocks, number of values defined directly in the region);
  /// (0, 0) for an empty region.
  std::pair<unsigned, unsigned> getRegionCounts(Region *region) const {
    RegionNumbering numbering = regionNumberings.lookup(region);
    return {numbering.numBlocks, numbering.numValues};
  }
  /// The record of a non-empty region under the root.
  const RegionNumbering &getRegionNumbering(Region *region) const {
    return regionNumberings.at(region);
  }
  /// The number of the first value defined directly in a region under the
  /// root; the others follow in the order the writer meets them.
  unsigned getFirstValueNumber(const RegionNumbering &region) const {
    return regionStarts[region.index];
  }
  /// One more than the largest region index: the size of a table indexed by
  /// `ValueNumbering::regionIndex`.
  unsigned getRegionIndexEnd() const { return nextRegionIndex; }
  unsigned getBlockOpCount(Block *block) const { return blockNumberings.at(block).numOps; }

  /// The tables in their final order: a record's position is its number.
  ArrayRef<AttributeNumbering *> getAttributes() const { return attributes.list; }
  ArrayRef<OpNameNumbering *> getOpNames() const { return opNameList; }
  ArrayRef<TypeNumbering *> getTypes() const { return types.list; }
  /// (name, record) pairs in number order.
  const DialectList &getDialects() const { return dialectsByName; }

  /// Frees the tables of operations, blocks, regions, values, attributes,
  /// types and operation names once every section that reads them has been
  /// encoded, so that the finished file is copied out without them beside
  /// it. Only the dialects and their resources remain to be read.
  void releaseTables();

  /// The first registered operation met with properties storage but without
  /// a bytecode interface to encode them, or null. Its properties are not
  /// numbered; the writer cannot encode them and fails the write.
  Operation *getOpWithoutPropertiesInterface() const { return opWithoutPropertiesInterface; }
  /// Why the IR cannot be written, when the numbering met an attribute, type
  /// or location nested deeper than kMaxNestingDepth, or one whose printed
  /// form cannot be printed; empty otherwise. What such an entry holds is
  /// not numbered.
  const std::string &getUnwritableReason() const { return unwritableReason; }
  /// While the desired version predates properties, the first operation met
  /// whose properties the file cannot hold, or null: an unregistered one that
  /// holds a properties attribute, or a registered one with a discardable
  /// attribute named like one of its inherent attributes (named by
  /// getShadowedAttributeName). The writer fails the write.
  Operation *getOpWithUnwritableProperties() const { return opWithUnwritableProperties; }
  /// The discardable attribute that an inherent one shadows; empty when the
  /// unwritable properties are an unregistered operation's.
  StringRef getShadowedAttributeName() const { return shadowedAttributeName; }

private:
  /// The attribute that stands for `loc`: the unknown location when locations
  /// are elided.
  Location getNumberedLocation(Location loc) const;
  /// The dictionary numbered and written for `op` at the desired version.
  DictionaryAttr getNumberedAttrDictionary(Operation &op) const;
  /// Numbers the properties of an operation with properties storage.
  void numberProperties(Operation &op);
  /// Below the first version with properties: records `op` as unwritable
  /// when the file's attribute dictionary cannot hold its properties.
  void checkPropertiesFitDictionary(Operation &op);
  /// Numbers the regions under the root without recursing over them.
  void numberRegionsOfRoot(Operation *root);
  /// number(Region &) and number(Block &), which also collect the
  /// operations with regions in `opsWithRegions` when it is given.
  void numberRegion(Region &region, SmallVectorImpl<Operation *> *opsWithRegions);
  void numberBlock(Block &block, SmallVectorImpl<Operation *> *opsWithRegions);
  /// The number of the value at `position` among the values of the region
  /// that holds `block`.
  ValueNumbering getValueNumbering(const BlockNumbering &block, unsigned position) const;
  /// Called as the numbering starts on the operation at `position` in
  /// pre-order; see prefetchForWrite.
  void prefetchForNumbering(size_t position) const;
  /// Starts loading the operation at `position` in pre-order.
  void prefetchOperation(size_t position) const;
  /// What numbering an entry takes from its kind of attribute or type.
  struct EntryKind {
    /// The abstract attribute or type, or null before the first entry.
    const void *kind = nullptr;
    bool isOpaque = false;
    bool isMutable = false;
    /// The dialect of the kind, unless it is opaque.
    DialectNumbering *dialect = nullptr;
  };
  /// The attribute or the type table (`T` its handle, `RecordT` its record).
  template <class T, class RecordT> struct Numberings {
    yolt::DenseMap<T, RecordT *> map;
    /// First-seen order while numbering; final order after ordering.
    LargeVector<RecordT *> list;
    yolt::SpecificBumpPtrAllocator<RecordT> allocator;
    /// The entries referenced last, which most references are to.
    mutable yolt::PointerCache<RecordT *, 64> recent;
    /// The kind of the entry created last.
    EntryKind lastKind;
  };
  /// Records one reference to an attribute or a type (`T`), whose opaque
  /// kind is `OpaqueT`, and returns its record. `IsLocation` for the
  /// location of an operation or a block argument.
  template <class T, class RecordT, class OpaqueT, bool IsLocation = false>
  RecordT *numberAttrOrType(T entity, Numberings<T, RecordT> &numberings);
  /// Numbers a new entry: its dialect and what its encoding refers to. Kept
  /// out of line, so that the common path of a known entry stays short.
  template <class T, class RecordT, class OpaqueT>
  [[gnu::noinline]] void numberNewEntry(T entity, RecordT *numbering,
                                        Numberings<T, RecordT> &numberings);
  /// number(Operation &) for the operation at `position` in pre-order, whose
  /// location record it keeps for the writer.
  void numberOperation(Operation &op, size_t position);
  /// The record of the location that stands for `loc`.
  AttributeNumbering *numberLocation(Location loc);
  /// The position of `op` in pre-order, or nothing when it is not under the
  /// root. An operation at most a few positions before `nearPosition` is
  /// found by searching back from there: values are mostly used a little
  /// after their definition, and use lists mostly run back to operations met
  /// a moment before, so that answers most questions in a file with no other
  /// need of the map of all operations, which is built on the first miss.
  std::optional<size_t> findPosition(Operation *op, size_t nearPosition = kNoPosition) const;
  /// The record of `key` in `map`, or null when it has none; `recent`
  /// answers the keys looked up a moment ago, which most lookups repeat.
  template <class K, class RecordT>
  static RecordT *findRecord(K key, const yolt::DenseMap<K, RecordT *> &map,
                             yolt::PointerCache<RecordT *, 64> &recent) {
    const void *opaque = key.getAsOpaquePointer();
    if (RecordT *const *cached = recent.lookup(opaque))
      return *cached;
    auto it = map.find(key);
    if (it == map.end())
      return nullptr;
    recent.insert(opaque, it->second);
    return it->second;
  }
  template <class RecordT> static unsigned numberOf(const RecordT *record) {
    assert(record && "entity not numbered");
    return record->number;
  }
  /// Numbers the resources that the printed form of an entry refers to.
  template <class T> void numberResourcesOfTextForm(T entity);
  /// Whether a new entry may be numbered at the current nesting level;
  /// otherwise records why the IR cannot be written.
  template <class T> bool fitsNestingBound(T entity);
  /// Numbers what the callbacks or the dialect's encoder refer to for a new
  /// entry; failure when none of them encodes it.
  template <class T, class RecordT>
  LogicalResult numberCustomEncoding(T entity, RecordT *numbering);
  /// Orders the attribute, operation-name and type tables and numbers them.
  void orderEntries();

  Numberings<Attribute, AttributeNumbering> attributes;
  /// The pre-order position of every operation under the root, filled by
  /// findPosition when a search near the use does not find the operation.
  mutable yolt::DenseMap<Operation *, unsigned> operationPositions;
  /// The isolation decisions of the operations with regions.
  yolt::DenseMap<Operation *, OperationNumbering> regionOpNumberings;
  yolt::DenseMap<OperationName, OpNameNumbering *> opNameNumberings;
  /// The names referenced last, which most references are to.
  mutable yolt::PointerCache<OpNameNumbering *, 64> recentOpNames;
  Numberings<Type, TypeNumbering> types;
  yolt::DenseMap<Dialect *, DialectNumbering *> dialectsByObject;
  DialectList dialectsByName;
  std::vector<OpNameNumbering *> opNameList;
  yolt::DenseMap<AsmDialectResourceHandle, DialectResourceNumbering *> resourcesByHandle;

  yolt::SpecificBumpPtrAllocator<DialectNumbering> dialectAllocator;
  yolt::SpecificBumpPtrAllocator<OpNameNumbering> opNameAllocator;
  yolt::SpecificBumpPtrAllocator<DialectResourceNumbering> resourceAllocator;

  LargeVector<Operation *> preorderOps;
  /// By pre-order position: the position of the operation's first result
  /// among the values of its region, and the record of its location.
  LargeVector<unsigned> firstResultPositions;
  LargeVector<AttributeNumbering *> locationRecords;
  yolt::DenseMap<Block *, BlockNumbering> blockNumberings;
  yolt::DenseMap<Region *, RegionNumbering> regionNumberings;
  /// Values with a use whose successor in the use list is not a use that
  /// the walk from the root meets earlier.
  yolt::DenseSet<Value> valuesOutOfOrder;
  /// The first value number of each region, by its index; index 0 stands
  /// for the root's results.
  std::vector<unsigned> regionStarts = {0};
  unsigned nextValueNumber = 0;
  /// The next region index to hand out.
  unsigned nextRegionIndex = 1;

  const BytecodeWriterConfig &config;
  const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions;
  /// Read once from `config`, as every operation asks for them.
  int64_t desiredVersion;
  bool elideLocations;
  Operation *root;
  Operation *opWithoutPropertiesInterface = nullptr;
  Operation *opWithUnwritableProperties = nullptr;
  StringRef shadowedAttributeName;
  /// The entries whose encoders are running, around the one being numbered.
  unsigned nestingLevel = 0;
  std::string unwritableReason;
};

/// See IRNumberingState::NumberingDialectWriter above.
class IRNumberingState::NumberingDialectWriter : public DialectBytecodeWriter {
public:
  NumberingDialectWriter(IRNumberingState &numberingState,
                         const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions)
      : numberingState(numberingState), dialectVersions(dialectVersions) {}

  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override;
  void writeType(Type type) override;
  void writeResourceHandle(const AsmDialectResourceHandle &resource) override;

  /// Plain payloads refer to nothing that needs a number.
  void writeVarInt(uint64_t) override {}
  void writeSignedVarInt(int64_t) override {}
  void writeAPIntWithKnownWidth(const APInt &) override {}
  void writeAPFloatWithKnownSemantics(const APFloat &) override {}
  void writeOwnedString(StringRef) override {}
  void writeOwnedBlob(ArrayRef<char>) override {}
  void writeUnownedBlob(ArrayRef<char>) override {}
  void writeOwnedBool(bool) override {}

  /// Answers as the final writer does, so encoders take the same branches.
  int64_t getBytecodeVersion() const override;
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override;

private:
  IRNumberingState &numberingState;
  const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions;
};

} // namespace quor::bytecode::detail

#endif
