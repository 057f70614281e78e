#ifndef QUOR_NUMBERING_IRNUMBERINGSTATE_H
#define QUOR_NUMBERING_IRNUMBERINGSTATE_H

#include "writer/InternalHeader.h"

#include "numbering/DialectTable.h"
#include "numbering/EntryTable.h"
#include "numbering/IRStructure.h"
#include "numbering/NumberingRecords.h"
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
#include "yolt/StringMap.h"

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

class NumberingLookahead;

/// The numbering pass of the writer: gives a dense number to every value,
/// block, operation, attribute, type, operation name, dialect and dialect
/// resource that the file refers to, counts how often each attribute, type
/// and operation name is referenced, and orders those tables for compact
/// output. The whole pass runs in the constructor; afterwards the state is
/// read-only input for the section writers.
///
/// It is the front of three parts, each with one concern: the shape of the
/// IR (`IRStructure`), one `EntryTable` each for attributes, types and
/// operation names, and the dialects with their resources (`DialectTable`).
/// What it keeps itself is what joins them: the walk that meets every entry,
/// the encoders it runs on new entries, and the failures it met.
class IRNumberingState {
public:
  using DialectList = DialectTable::DialectList;

  /// Stands for a position in pre-order that is not known.
  static constexpr size_t kNoPosition = IRStructure::kNoPosition;

  QUOR_BYTECODE_EXPORT IRNumberingState(Operation *root, const BytecodeWriterConfig &config);
  IRNumberingState(const IRNumberingState &) = delete;
  IRNumberingState &operator=(const IRNumberingState &) = delete;
  ~IRNumberingState();

  /// The numbering twin of the writer's DialectWriter: encoders write through
  /// it during numbering, and it numbers what they refer to instead of
  /// producing bytes.
  class NumberingDialectWriter;

  //===--------------------------------------------------------------------===//
  // Numbering
  //===--------------------------------------------------------------------===//

  /// Numbers one operation without descending into its regions.
  QUOR_BYTECODE_EXPORT void number(Operation &op);
  /// Numbers the blocks of a region and their operations, without
  /// descending into those; the region's values start where the numbering
  /// stands.
  QUOR_BYTECODE_EXPORT void number(Region &region);
  /// Numbers a block's arguments and operations, without descending into
  /// their regions.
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
  unsigned getNumber(Attribute attr) const { return attributes.getNumber(attr); }
  unsigned getNumber(Type type) const { return types.getNumber(type); }
  unsigned getNumber(OperationName name) const { return opNames.getNumber(name); }
  unsigned getNumber(Value value) const;
  unsigned getNumber(Block *block) const;
  unsigned getNumber(Operation *op) const;
  unsigned getNumber(const AsmDialectResourceHandle &resource) const {
    return dialects.getResourceNumber(resource);
  }

  /// The number of an entity, or nothing when this pass never numbered it.
  std::optional<unsigned> lookupNumber(Attribute attr) const {
    return attributes.lookupNumber(attr);
  }
  std::optional<unsigned> lookupNumber(Type type) const { return types.lookupNumber(type); }
  std::optional<unsigned> lookupNumber(const AsmDialectResourceHandle &resource) const {
    return dialects.lookupResourceNumber(resource);
  }
  std::optional<unsigned> lookupNumber(Operation *op) const;

  /// The shape of the IR: positions, blocks, regions, values and isolation.
  const IRStructure &getStructure() const { return structure; }
  bool isIsolatedFromAbove(Operation *op) const { return structure.isIsolatedFromAbove(op); }
  /// See IRStructure::getRegionCounts.
  std::pair<unsigned, unsigned> getRegionCounts(Region *region) const {
    return structure.getRegionCounts(region);
  }
  unsigned getBlockOpCount(Block *block) const;

  /// Called as the writer starts on the operation at `position` in
  /// pre-order: starts loading what the operations a little further on will
  /// read, the operations themselves and then the entries they look up, so
  /// that the loads overlap with the work instead of waiting one by one.
  void prefetchForWrite(size_t position) const;
  /// The number of the location of the operation at `position` in pre-order,
  /// as the constructor numbered it.
  unsigned getLocationNumber(size_t position) const { return locationRecords[position]->number; }

  /// The attributes and types that the encoders of `entry` wrote while it
  /// was numbered and that the recent entries did not answer, in the order
  /// in which they wrote them, across every attempt; empty when no encoder
  /// ran or the list was not kept.
  template <class T>
  ArrayRef<NestedReference> getNestedReferences(const AttrTypeNumbering<T> &entry) const {
    return ArrayRef<NestedReference>(nestedReferences)
        .slice(entry.firstNestedReference, entry.numNestedReferences);
  }

  /// The tables in their final order: a record's position is its number.
  ArrayRef<AttributeNumbering *> getAttributes() const { return attributes.getEntries(); }
  ArrayRef<OpNameNumbering *> getOpNames() const { return opNames.getEntries(); }
  ArrayRef<TypeNumbering *> getTypes() const { return types.getEntries(); }
  /// (name, record) pairs in number order.
  const DialectList &getDialects() const { return dialects.getDialects(); }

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
  /// Numbers the properties of an operation with properties storage.
  void numberProperties(Operation &op);
  /// Below the first version with properties: records `op` as unwritable
  /// when the file's attribute dictionary cannot hold its properties.
  void checkPropertiesFitDictionary(Operation &op);
  /// An operation with regions and its ordinal among them.
  struct RegionOp {
    Operation *op;
    size_t ordinal;
  };
  /// Numbers the regions under the root without recursing over them.
  void numberRegionsOfRoot(Operation *root);
  /// Numbers the region with index `index` (0 when empty) and the block at
  /// `blockPosition` among all blocks, collecting the operations with
  /// regions that they hold in `opsWithRegions`.
  void numberRegion(Region &region, unsigned index, SmallVectorImpl<RegionOp> &opsWithRegions);
  void numberBlock(Block &block, unsigned blockPosition, SmallVectorImpl<RegionOp> &opsWithRegions);
  /// Gives the block's arguments their value numbers and numbers their
  /// locations and types.
  void numberArguments(Block &block);
  /// Called as the region walk starts on its next operation; see
  /// prefetchForWrite.
  void prefetchForNumbering();
  /// What numbering an entry takes from its kind of attribute or type.
  struct EntryKind {
    /// The abstract attribute or type, or null before the first entry.
    const void *kind = nullptr;
    bool isOpaque = false;
    /// Whether entries of the kind go to encoders; see isOfferedToEncoders.
    bool isOfferedToEncoders = false;
    /// The dialect of the kind, unless it is opaque.
    DialectNumbering *dialect = nullptr;
  };
  /// Records one reference to an attribute or a type (`T`) in `table` and
  /// returns what it found. `IsLocation` for the location of an operation or
  /// a block argument.
  template <class T, class RecordT, bool IsLocation = false>
  typename EntryTable<T, RecordT>::Reference
  numberAttrOrType(T entity, EntryTable<T, RecordT> &table, EntryKind &lastKind);
  /// Numbers a new entry: its dialect and what its encoding refers to. Kept
  /// out of line, so that the common path of a known entry stays short.
  /// `lastKind` is the kind of the entry of the table created last, as new
  /// entries mostly come in runs of one kind, such as locations.
  template <class T, class RecordT>
  [[gnu::noinline]] void numberNewEntry(T entity, RecordT *numbering, EntryKind &lastKind);
  /// number(Operation &) for the operation at `position` in pre-order, whose
  /// location record it keeps for the writer.
  void numberOperation(Operation &op, size_t position);
  using AttributeReference = EntryTable<Attribute, AttributeNumbering>::Reference;
  using TypeReference = EntryTable<Type, TypeNumbering>::Reference;
  /// number(Attribute) and number(Type), returning what the reference found.
  AttributeReference numberAttribute(Attribute attr);
  TypeReference numberType(Type type);
  /// The record of the location that stands for `loc`.
  AttributeNumbering *numberLocation(Location loc);
  /// Numbers the resources that the printed form of an entry refers to.
  template <class T> void numberResourcesOfTextForm(T entity);
  /// Whether a new entry may be numbered at the current nesting level;
  /// otherwise records why the IR cannot be written.
  template <class T> bool fitsNestingBound(T entity);
  /// Numbers what the callbacks or the dialect's encoder refer to for a new
  /// entry; failure when none of them encodes it.
  template <class T, class RecordT>
  LogicalResult numberCustomEncoding(T entity, RecordT *numbering);
  /// Moves the references written for `numbering` since `firstPending` from
  /// the pending ones to its list of nested references.
  template <class RecordT> void keepNestedReferences(RecordT *numbering, size_t firstPending);

  IRStructure structure;
  EntryTable<Attribute, AttributeNumbering> attributes;
  EntryTable<Type, TypeNumbering> types;
  EntryTable<OperationName, OpNameNumbering> opNames;
  DialectTable dialects;
  EntryKind lastAttributeKind;
  EntryKind lastTypeKind;

  /// The nested references of every entry, each entry's in one run.
  LargeVector<NestedReference> nestedReferences;
  /// The references written by the encoders that are running, innermost
  /// last; an entry's run moves to `nestedReferences` as its encoders end,
  /// so that the references of the entries it nests do not split it.
  std::vector<NestedReference> pendingReferences;

  /// By pre-order position, the record of the operation's location.
  LargeVector<AttributeNumbering *> locationRecords;
  /// The number of the next value that the walk of the regions meets.
  unsigned nextValueNumber = 0;
  /// What the walk of the regions meets next, while it runs.
  NumberingLookahead *lookahead = nullptr;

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
  /// With `recordsReferences`, the attributes and types written that the
  /// recent entries did not answer are also pending references of the
  /// entry being numbered.
  NumberingDialectWriter(IRNumberingState &numberingState,
                         const yolt::StringMap<std::unique_ptr<DialectVersion>> &dialectVersions,
                         bool recordsReferences = false)
      : numberingState(numberingState), dialectVersions(dialectVersions),
        recordsReferences(recordsReferences) {}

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
  bool recordsReferences;
};

} // namespace quor::bytecode::detail

#endif
