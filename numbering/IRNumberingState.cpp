#include "numbering/IRNumberingState.h"

#include "quor/IR/Block.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"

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
  if (!elideLocations) {
    size_t expectedAttributes = preorderOps.size() + preorderOps.size() / 16 + 16;
    attributes.map.reserve(expectedAttributes);
    attributes.list.reserve(expectedAttributes);
  }
  locationRecords.assign(preorderOps.size(), nullptr);
  numberOperation(*root, 0);
  numberRegionsOfRoot(root);

  // Records are created at their position and the list only grows at its
  // end, so this confirms the numbers rather than changing them.
  unsigned position = 0;
  for (auto &entry : dialectsByName)
    entry.second->number = position++;

  orderEntries();
  finalizeDialectResourceNumberings(root);
}

IRNumberingState::~IRNumberingState() = default;

void IRNumberingState::releaseTables() {
  // Swapping with empty containers frees their storage, which clearing
  // them would keep.
  decltype(operationPositions)().swap(operationPositions);
  decltype(preorderOps)().swap(preorderOps);
  decltype(firstResultPositions)().swap(firstResultPositions);
  decltype(locationRecords)().swap(locationRecords);
  decltype(regionOpNumberings)().swap(regionOpNumberings);
  decltype(blockNumberings)().swap(blockNumberings);
  decltype(regionNumberings)().swap(regionNumberings);
  decltype(valuesOutOfOrder)().swap(valuesOutOfOrder);
  decltype(attributes.map)().swap(attributes.map);
  decltype(types.map)().swap(types.map);
  decltype(opNameNumberings)().swap(opNameNumberings);
  decltype(attributes.list)().swap(attributes.list);
  decltype(types.list)().swap(types.list);
  decltype(opNameList)().swap(opNameList);
  // The recent entries would point into the freed records.
  attributes.recent.clear();
  types.recent.clear();
  recentOpNames.clear();
  attributes.allocator.DestroyAll();
  types.allocator.DestroyAll();
  opNameAllocator.DestroyAll();
}

void IRNumberingState::numberRegionsOfRoot(Operation *root) {
  // The last region pushed is numbered next. This order is also the
  // first-seen order of attributes, types, names and dialects, which breaks
  // ties in the final tables, so it must not change.
  SmallVector<std::pair<Region *, unsigned>, 8> worklist;
  auto pushRegions = [&](Operation &op) {
    unsigned start = isIsolatedFromAbove(&op) ? 0 : nextValueNumber;
    for (Region &region : op.getRegions())
      worklist.emplace_back(&region, start);
  };

  if (root->getNumRegions())
    pushRegions(*root);
  // The operations with regions, met while their region is numbered, so
  // that the region need not be walked a second time to find them.
  SmallVector<Operation *, 8> opsWithRegions;
  while (!worklist.empty()) {
    auto [region, start] = worklist.pop_back_val();
    nextValueNumber = start;
    opsWithRegions.clear();
    numberRegion(*region, &opsWithRegions);
    for (Operation *op : opsWithRegions)
      pushRegions(*op);
  }
}

void IRNumberingState::number(Region &region) { numberRegion(region, nullptr); }

void IRNumberingState::number(Block &block) { numberBlock(block, nullptr); }

void IRNumberingState::numberRegion(Region &region, SmallVectorImpl<Operation *> *opsWithRegions) {
  if (region.empty())
    return;
  // The walk from the root counted the region; its values take their
  // numbers from where the numbering stands now.
  auto it = regionNumberings.find(&region);
  if (it != regionNumberings.end())
    regionStarts[it->second.index] = nextValueNumber;
  for (Block &block : region)
    numberBlock(block, opsWithRegions);
}

void IRNumberingState::numberBlock(Block &block, SmallVectorImpl<Operation *> *opsWithRegions) {
  for (BlockArgument arg : block.getArguments()) {
    ++nextValueNumber;
    number(arg.getLoc());
    number(arg.getType());
  }

  // The operations of the block follow one another in pre-order, apart from
  // those nested in them, so the position of each is known for prefetching.
  // A block that the walk from the root did not count has no positions.
  auto entry = blockNumberings.find(&block);
  size_t position = entry == blockNumberings.end() ? kNoPosition : entry->second.firstOpNumber;
  for (Operation &op : block) {
    prefetchForNumbering(position);
    numberOperation(op, position);
    if (op.getNumRegions() && opsWithRegions)
      opsWithRegions->push_back(&op);
    if (position == kNoPosition)
      continue;
    ++position;
    if (op.getNumRegions()) {
      auto nested = regionOpNumberings.find(&op);
      if (nested != regionOpNumberings.end())
        position += nested->second.numNestedOps;
    }
  }
}

// An operation is read first, and its fields then name the entries to load,
// so it is loaded twice as far ahead as they are.
constexpr size_t kEntryPrefetchDistance = 12;
constexpr size_t kOperationPrefetchDistance = 2 * kEntryPrefetchDistance;

void IRNumberingState::prefetchOperation(size_t position) const {
  // The first lines of an operation hold its fields and its first results
  // and operands.
  constexpr size_t kOperationBytes = 192;
  if (position >= preorderOps.size())
    return;
  const char *op = reinterpret_cast<const char *>(preorderOps[position]);
  for (size_t offset = 0; offset < kOperationBytes; offset += 64)
    yolt::prefetch(op + offset);
}

void IRNumberingState::prefetchForNumbering(size_t position) const {
  if (position == kNoPosition)
    return;
  prefetchOperation(position + kOperationPrefetchDistance);
  if (!elideLocations && position + kEntryPrefetchDistance < preorderOps.size())
    attributes.map.prefetch(preorderOps[position + kEntryPrefetchDistance]->getLoc());
}

void IRNumberingState::number(Operation &op) { numberOperation(op, kNoPosition); }

void IRNumberingState::numberOperation(Operation &op, size_t position) {
  number(op.getName());

  for (OpResult result : op.getResults()) {
    ++nextValueNumber;
    number(result.getType());
  }

  DictionaryAttr dictionary = getNumberedAttrDictionary(op);
  if (!dictionary.empty())
    number(dictionary);

  if (op.getPropertiesStorageSize()) {
    if (desiredVersion >= 5)
      numberProperties(op);
    else if (!opWithUnwritableProperties)
      checkPropertiesFitDictionary(op);
  }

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

DictionaryAttr IRNumberingState::getNumberedAttrDictionary(Operation &op) const {
  // From version 5 on, what the properties hold is encoded with them, so
  // only the stored dictionary is written as an attribute.
  if (desiredVersion >= 5 && op.getPropertiesStorageSize())
    return op.getDiscardableAttrDictionary();
  return op.getAttrDictionary();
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

std::optional<unsigned> IRNumberingState::lookupNumber(Attribute attr) const {
  if (AttributeNumbering *record = findRecord(attr, attributes.map, attributes.recent))
    return record->number;
  return std::nullopt;
}

std::optional<unsigned> IRNumberingState::lookupNumber(Type type) const {
  if (TypeNumbering *record = findRecord(type, types.map, types.recent))
    return record->number;
  return std::nullopt;
}

std::optional<unsigned>
IRNumberingState::lookupNumber(const AsmDialectResourceHandle &resource) const {
  auto it = resourcesByHandle.find(resource);
  if (it == resourcesByHandle.end())
    return std::nullopt;
  return it->second->number;
}

std::optional<unsigned> IRNumberingState::lookupNumber(Operation *op) const {
  std::optional<size_t> position = findPosition(op);
  if (!position)
    return std::nullopt;
  return static_cast<unsigned>(*position);
}

unsigned IRNumberingState::getNumber(Operation *op) const {
  std::optional<unsigned> number = lookupNumber(op);
  assert(number && "operation not numbered");
  return *number;
}

std::optional<ValueNumbering> IRNumberingState::lookupValue(Value value,
                                                            size_t nearPosition) const {
  // A value's number is its region's first number plus its position among
  // the values of the region, which the walk from the root counted.
  if (Operation *owner = value.getDefiningOp()) {
    std::optional<size_t> ownerPosition = findPosition(owner, nearPosition);
    if (!ownerPosition)
      return std::nullopt;
    unsigned position =
        firstResultPositions[*ownerPosition] + value.cast<OpResult>().getResultNumber();
    // The root's results belong to no region of the file and come first.
    if (owner == root)
      return ValueNumbering{position, 0};
    auto block = blockNumberings.find(owner->getBlock());
    if (block == blockNumberings.end())
      return std::nullopt;
    return getValueNumbering(block->second, position);
  }
  BlockArgument argument = value.cast<BlockArgument>();
  auto block = blockNumberings.find(argument.getOwner());
  if (block == blockNumberings.end())
    return std::nullopt;
  return getValueNumbering(block->second,
                           block->second.firstArgumentPosition + argument.getArgNumber());
}

ValueNumbering IRNumberingState::getValueNumbering(const BlockNumbering &block,
                                                   unsigned position) const {
  return ValueNumbering{regionStarts[block.regionIndex] + position, block.regionIndex};
}

unsigned IRNumberingState::getNumber(Value value) const {
  std::optional<ValueNumbering> numbering = lookupValue(value);
  assert(numbering && "value not numbered");
  return numbering->number;
}

void IRNumberingState::prefetchForWrite(size_t position) const {
  prefetchOperation(position + kOperationPrefetchDistance);
  if (position + kEntryPrefetchDistance < locationRecords.size())
    yolt::prefetch(locationRecords[position + kEntryPrefetchDistance]);
}
