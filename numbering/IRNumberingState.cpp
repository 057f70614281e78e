#include "numbering/IRNumberingState.h"

#include "numbering/EncoderDispatch.h"
#include "numbering/NumberingOrder.h"
#include "quor/IR/Block.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"
#include "writer/FormatVersion.h"
#include "yolt/Prefetch.h"

#include <cassert>

using namespace quor;
using namespace quor::bytecode::detail;

IRNumberingState::IRNumberingState(Operation *root, const BytecodeWriterConfig &config)
    : config(config), dialectVersions(config.getDialectVersionMap()),
      desiredVersion(config.getDesiredBytecodeVersion()),
      elideLocations(config.shouldElideLocations()), root(root) {
  computeGlobalNumberingState(root);
  // Most operations carry a location of their own, so the attribute table
  // grows to about the operation count; sizing it at once spares the copies
  // and the half-empty tables of growing by doubling.
  size_t numOps = structure.getNumOperations();
  if (!elideLocations)
    attributes.reserve(numOps + numOps / 16 + 16);
  locationRecords.assign(numOps, nullptr);
  numberOperation(*root, 0);
  numberRegionsOfRoot(root);

  attributes.order();
  opNames.order();
  types.order();
  finalizeDialectResourceNumberings(root);
}

IRNumberingState::~IRNumberingState() = default;

void IRNumberingState::releaseTables() {
  structure.reset();
  attributes.reset();
  types.reset();
  opNames.reset();
  decltype(locationRecords)().swap(locationRecords);
  decltype(nestedReferences)().swap(nestedReferences);
}

void IRNumberingState::computeGlobalNumberingState(Operation *root) {
  structure.build(root, isOpen(VersionGate::UseListOrders, desiredVersion));
}

void IRNumberingState::finalizeDialectResourceNumberings(Operation *root) {
  dialects.finalizeResourceNumbers(root);
}

DialectNumbering &IRNumberingState::numberDialect(StringRef name) { return dialects.number(name); }

DialectNumbering &IRNumberingState::numberDialect(Dialect *dialect) {
  return dialects.number(dialect);
}

void IRNumberingState::number(Dialect *dialect, ArrayRef<AsmDialectResourceHandle> handles) {
  dialects.numberResources(dialect, handles);
}

void IRNumberingState::numberRegionsOfRoot(Operation *root) {
  // The last region pushed is numbered next, so the regions are not met in
  // pre-order, unlike in every other walk of the IR. This order is the
  // first-seen order of attributes, types, names and dialects, which breaks
  // ties in the final tables, so it must not change. Positions, counts and
  // region indexes come from the structure, which walked in pre-order.
  struct PendingRegion {
    Region *region;
    unsigned index;
    unsigned firstValueNumber;
  };
  SmallVector<PendingRegion, 8> worklist;
  auto pushRegions = [&](const RegionOp &op) {
    const OperationNumbering &record = structure.getRegionOp(op.ordinal);
    unsigned start = structure.isIsolatedFromAbove(record) ? 0 : nextValueNumber;
    for (unsigned number = 0, e = op.op->getNumRegions(); number != e; ++number)
      worklist.push_back(
          {&op.op->getRegion(number), structure.getRegionIndex(record, number), start});
  };

  NumberingLookahead ahead(structure);
  lookahead = &ahead;
  if (root->getNumRegions())
    pushRegions({root, 0});
  // The operations with regions, met while their region is numbered, so
  // that the region need not be walked a second time to find them.
  SmallVector<RegionOp, 8> opsWithRegions;
  while (!worklist.empty()) {
    PendingRegion pending = worklist.pop_back_val();
    nextValueNumber = pending.firstValueNumber;
    opsWithRegions.clear();
    numberRegion(*pending.region, pending.index, opsWithRegions);
    for (const RegionOp &op : opsWithRegions)
      pushRegions(op);
  }
  lookahead = nullptr;
}

void IRNumberingState::numberRegion(Region &region, unsigned index,
                                    SmallVectorImpl<RegionOp> &opsWithRegions) {
  if (region.empty())
    return;
  // The walk from the root counted the region; its values take their
  // numbers from where the numbering stands now. Each block of the region
  // follows the blocks nested in the one before.
  structure.setFirstValueNumber(index, nextValueNumber);
  unsigned blockPosition = structure.getRegion(index).firstBlockPosition;
  for (Block &block : region) {
    numberBlock(block, blockPosition, opsWithRegions);
    blockPosition = structure.getBlock(blockPosition).endPosition;
  }
}

void IRNumberingState::numberBlock(Block &block, unsigned blockPosition,
                                   SmallVectorImpl<RegionOp> &opsWithRegions) {
  numberArguments(block);

  // The operations of the block follow one another in pre-order, apart from
  // those nested in them, and so do the ordinals of those with regions.
  const BlockNumbering &numbering = structure.getBlock(blockPosition);
  size_t position = numbering.firstOpNumber;
  size_t ordinal = numbering.firstRegionOpOrdinal;
  for (Operation &op : block) {
    prefetchForNumbering();
    assert(lookahead->getAhead(0) == position && "the lookahead left the walk's order");
    numberOperation(op, position);
    if (!op.getNumRegions()) {
      ++position;
      continue;
    }
    opsWithRegions.push_back({&op, ordinal});
    const OperationNumbering &nested = structure.getRegionOp(ordinal);
    position += 1 + nested.numNestedOps;
    ordinal = nested.endOrdinal;
  }
}

// An operation is read first, and its fields then name the entries to load,
// so it is loaded twice as far ahead as they are.
constexpr size_t kEntryPrefetchDistance = 12;
constexpr size_t kOperationPrefetchDistance = 2 * kEntryPrefetchDistance;

void IRNumberingState::prefetchForNumbering() {
  // The walk does not meet the operations in pre-order, so the positions
  // ahead come from a walk of the structure's records in the same order.
  static_assert(kOperationPrefetchDistance <= NumberingLookahead::kDistance);
  lookahead->advance();
  structure.prefetchOperation(lookahead->getAhead(kOperationPrefetchDistance));
  size_t entryPosition = lookahead->getAhead(kEntryPrefetchDistance);
  if (entryPosition == kNoPosition)
    return;
  Operation *ahead = structure.getOperation(entryPosition);
  if (!elideLocations)
    attributes.prefetch(ahead->getLoc());
  // The stored dictionary is the written one, unless properties are written.
  attributes.prefetch(ahead->getDiscardableAttrDictionary());
  if (ahead->getNumResults())
    types.prefetch(ahead->getResult(0).getType());
}

void IRNumberingState::number(Operation &op) { numberOperation(op, kNoPosition); }

void IRNumberingState::number(Region &region) {
  // The walk from the root counted the region; its values take their
  // numbers from where the numbering stands now.
  if (std::optional<unsigned> index = structure.findRegionIndex(&region))
    structure.setFirstValueNumber(*index, nextValueNumber);
  for (Block &block : region)
    number(block);
}

void IRNumberingState::numberArguments(Block &block) {
  for (BlockArgument arg : block.getArguments()) {
    ++nextValueNumber;
    number(arg.getLoc());
    number(arg.getType());
  }
}

void IRNumberingState::number(Block &block) {
  numberArguments(block);
  for (Operation &op : block)
    numberOperation(op, kNoPosition);
}

void IRNumberingState::numberOperation(Operation &op, size_t position) {
  number(op.getName());

  for (OpResult result : op.getResults()) {
    ++nextValueNumber;
    number(result.getType());
  }

  DictionaryAttr dictionary = getWrittenAttrDictionary(op, desiredVersion);
  if (!dictionary.empty())
    number(dictionary);

  if (writesProperties(op, desiredVersion))
    numberProperties(op);
  else if (op.getPropertiesStorageSize() && !opWithUnwritableProperties)
    checkPropertiesFitDictionary(op);

  AttributeNumbering *location = numberLocation(op.getLoc());
  if (position < locationRecords.size())
    locationRecords[position] = location;
}

void IRNumberingState::checkPropertiesFitDictionary(Operation &op) {
  // Before properties, a registered operation's properties reach the file as
  // its inherent attributes, in one dictionary with the discardable ones; an
  // unregistered one's attribute has no place to go at all.
  if (!op.isRegistered()) {
    if (op.getPropertiesStorageAs<Attribute>())
      opWithUnwritableProperties = &op;
    return;
  }
  const OperationDefinition *definition = op.getName().getDefinition();
  if (!definition->populateInherentAttrs || op.getDiscardableAttrDictionary().empty())
    return;
  // A discardable attribute named like an inherent one would be lost in the
  // merged dictionary.
  NamedAttrList inherent;
  definition->populateInherentAttrs(&op, inherent);
  for (const NamedAttribute &attr : op.getAttrs()) {
    if (inherent.get(attr.name.getValue())) {
      opWithUnwritableProperties = &op;
      shadowedAttributeName = attr.name.getValue();
      return;
    }
  }
}

void IRNumberingState::numberProperties(Operation &op) {
  if (!op.isRegistered()) {
    if (Attribute properties = op.getPropertiesStorageAs<Attribute>())
      number(properties);
    return;
  }

  // Without the interface nothing can encode the properties. The numbering
  // remembers the first such operation instead of guessing, so that the
  // writer can fail the write with a diagnostic on it.
  BytecodeOpInterface iface = BytecodeOpInterface::getInterfaceFor(&op);
  if (!iface) {
    if (!opWithoutPropertiesInterface)
      opWithoutPropertiesInterface = &op;
    return;
  }
  NumberingDialectWriter writer(*this, dialectVersions);
  iface.writeProperties(writer);
}

Location IRNumberingState::getNumberedLocation(Location loc) const {
  if (elideLocations)
    return UnknownLoc::get(loc.getContext());
  return loc;
}

void IRNumberingState::number(Location loc) { numberLocation(loc); }

unsigned IRNumberingState::getNumber(Location loc) const {
  return getNumber(static_cast<Attribute>(getNumberedLocation(loc)));
}

int64_t IRNumberingState::getDesiredBytecodeVersion() const {
  return config.getDesiredBytecodeVersion();
}

std::optional<unsigned> IRNumberingState::lookupNumber(Operation *op) const {
  std::optional<size_t> position = structure.findPosition(op);
  if (!position)
    return std::nullopt;
  return static_cast<unsigned>(*position);
}

unsigned IRNumberingState::getNumber(Operation *op) const {
  std::optional<unsigned> number = lookupNumber(op);
  assert(number && "operation not numbered");
  return *number;
}

unsigned IRNumberingState::getNumber(Block *block) const {
  std::optional<size_t> position = structure.findBlockPosition(block);
  assert(position && "block not numbered");
  return structure.getBlock(*position).number;
}

unsigned IRNumberingState::getBlockOpCount(Block *block) const {
  std::optional<size_t> position = structure.findBlockPosition(block);
  assert(position && "block not numbered");
  return structure.getBlockOpCount(*position);
}

unsigned IRNumberingState::getNumber(Value value) const {
  std::optional<ValueNumbering> numbering = structure.lookupValue(value);
  assert(numbering && "value not numbered");
  return numbering->number;
}

void IRNumberingState::prefetchForWrite(size_t position) const {
  structure.prefetchOperation(position + kOperationPrefetchDistance);
  if (position + kEntryPrefetchDistance < locationRecords.size())
    yolt::prefetch(locationRecords[position + kEntryPrefetchDistance]);
}
