#include "numbering/IRNumberingState.h"

#include "quor/IR/Block.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"

#include <cassert>

using namespace quor;
using namespace quor::bytecode::detail;

IRNumberingState::IRNumberingState(Operation *root, const BytecodeWriterConfig &config)
    : config(config), desiredVersion(config.getDesiredBytecodeVersion()),
      elideLocations(config.shouldElideLocations()), root(root) {
  computeGlobalNumberingState(root);
  // Most operations carry a location of their own, so the attribute table
  // grows to about the operation count; sizing it at once spares the copies
  // and the half-empty tables of growing by doubling.
  if (!elideLocations) {
    size_t expectedAttributes = operationNumberings.size() + operationNumberings.size() / 16 + 16;
    attributeNumberings.reserve(expectedAttributes);
    attributeList.reserve(expectedAttributes);
  }
  number(*root);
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
  decltype(operationNumberings)().swap(operationNumberings);
  decltype(regionOpNumberings)().swap(regionOpNumberings);
  decltype(blockNumberings)().swap(blockNumberings);
  decltype(regionNumberings)().swap(regionNumberings);
  decltype(valuesOutOfOrder)().swap(valuesOutOfOrder);
  decltype(attributeNumberings)().swap(attributeNumberings);
  decltype(typeNumberings)().swap(typeNumberings);
  decltype(opNameNumberings)().swap(opNameNumberings);
  decltype(attributeList)().swap(attributeList);
  decltype(typeList)().swap(typeList);
  decltype(opNameList)().swap(opNameList);
  attrAllocator.DestroyAll();
  typeAllocator.DestroyAll();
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
  if (it != regionNumberings.end()) {
    unsigned index = it->second.index;
    if (index >= regionStarts.size())
      regionStarts.resize(index + 1);
    regionStarts[index] = nextValueNumber;
  }
  for (Block &block : region)
    numberBlock(block, opsWithRegions);
}

void IRNumberingState::numberBlock(Block &block, SmallVectorImpl<Operation *> *opsWithRegions) {
  for (BlockArgument arg : block.getArguments()) {
    ++nextValueNumber;
    number(arg.getLoc());
    number(arg.getType());
  }

  // The entries that numbering an operation looks up are loaded a few
  // operations ahead, so that the loads of a large IR overlap.
  constexpr unsigned kPrefetchDistance = 8;
  Operation *ahead = block.empty() ? nullptr : &block.front();
  for (unsigned i = 0; ahead && i != kPrefetchDistance; ++i, ahead = ahead->getNextNode())
    prefetchForNumbering(ahead);

  for (Operation &op : block) {
    if (ahead) {
      prefetchForNumbering(ahead);
      ahead = ahead->getNextNode();
    }
    number(op);
    if (opsWithRegions && op.getNumRegions())
      opsWithRegions->push_back(&op);
  }
}

void IRNumberingState::prefetchForNumbering(Operation *op) const {
  if (!elideLocations)
    attributeNumberings.prefetch(op->getLoc());
}

void IRNumberingState::number(Operation &op) {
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
    else if (!op.isRegistered() && op.getPropertiesStorageAs<Attribute>() &&
             !opWithUnwritableProperties)
      // A registered operation's properties reach the file as its inherent
      // attributes; an unregistered one's attribute has no place to go.
      opWithUnwritableProperties = &op;
  }

  number(op.getLoc());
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
  NumberingDialectWriter writer(*this, config.getDialectVersionMap());
  iface.writeProperties(writer);
}

Location IRNumberingState::getNumberedLocation(Location loc) const {
  if (elideLocations)
    return UnknownLoc::get(loc.getContext());
  return loc;
}

void IRNumberingState::number(Location loc) {
  number(static_cast<Attribute>(getNumberedLocation(loc)));
}

unsigned IRNumberingState::getNumber(Location loc) const {
  return getNumber(static_cast<Attribute>(getNumberedLocation(loc)));
}

int64_t IRNumberingState::getDesiredBytecodeVersion() const {
  return config.getDesiredBytecodeVersion();
}

std::optional<unsigned> IRNumberingState::lookupNumber(Attribute attr) const {
  auto it = attributeNumberings.find(attr);
  if (it == attributeNumberings.end())
    return std::nullopt;
  return it->second->number;
}

std::optional<unsigned> IRNumberingState::lookupNumber(Type type) const {
  auto it = typeNumberings.find(type);
  if (it == typeNumberings.end())
    return std::nullopt;
  return it->second->number;
}

std::optional<unsigned>
IRNumberingState::lookupNumber(const AsmDialectResourceHandle &resource) const {
  auto it = resourcesByHandle.find(resource);
  if (it == resourcesByHandle.end())
    return std::nullopt;
  return it->second->number;
}

std::optional<unsigned> IRNumberingState::lookupNumber(Operation *op) const {
  auto it = operationNumberings.find(op);
  if (it == operationNumberings.end())
    return std::nullopt;
  return it->second.number;
}

std::optional<ValueNumbering> IRNumberingState::lookupValue(Value value) const {
  // A value's number is its region's first number plus its position among
  // the values of the region, which the walk from the root counted.
  if (Operation *owner = value.getDefiningOp()) {
    auto op = operationNumberings.find(owner);
    if (op == operationNumberings.end())
      return std::nullopt;
    unsigned position = op->second.firstResultPosition + value.cast<OpResult>().getResultNumber();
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
  unsigned start = block.regionIndex < regionStarts.size() ? regionStarts[block.regionIndex] : 0;
  return ValueNumbering{start + position, block.regionIndex};
}

unsigned IRNumberingState::getNumber(Value value) const {
  std::optional<ValueNumbering> numbering = lookupValue(value);
  assert(numbering && "value not numbered");
  return numbering->number;
}

void IRNumberingState::prefetchForWrite(Operation *op) const {
  if (!elideLocations)
    attributeNumberings.prefetch(op->getLoc());
  for (Value operand : op->getOperands())
    if (Operation *owner = operand.getDefiningOp())
      operationNumberings.prefetch(owner);
}
