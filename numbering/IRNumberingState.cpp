#include "numbering/IRNumberingState.h"

#include "quor/IR/Block.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Region.h"

using namespace quor;
using namespace quor::bytecode::detail;

IRNumberingState::IRNumberingState(Operation *root, const BytecodeWriterConfig &config)
    : config(config) {
  computeGlobalNumberingState(root);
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
  while (!worklist.empty()) {
    auto [region, start] = worklist.pop_back_val();
    nextValueNumber = start;
    number(*region);
    for (Operation &op : region->getOps())
      if (op.getNumRegions())
        pushRegions(op);
  }
}

void IRNumberingState::number(Region &region) {
  if (region.empty())
    return;

  unsigned start = nextValueNumber;
  unsigned numBlocks = 0;
  currentRegionIndex = nextRegionIndex++;
  for (Block &block : region) {
    blockNumbers[&block] = numBlocks++;
    number(block);
  }
  regionNumberings[&region] = {numBlocks, nextValueNumber - start, currentRegionIndex};
}

void IRNumberingState::number(Block &block) {
  for (BlockArgument arg : block.getArguments()) {
    valueNumbers[arg] = {nextValueNumber++, currentRegionIndex};
    number(arg.getLoc());
    number(arg.getType());
  }

  unsigned numOps = 0;
  for (Operation &op : block) {
    number(op);
    ++numOps;
  }
  blockOpCounts[&block] = numOps;
}

void IRNumberingState::number(Operation &op) {
  number(op.getName());

  for (OpResult result : op.getResults()) {
    valueNumbers[result] = {nextValueNumber++, currentRegionIndex};
    number(result.getType());
  }

  DictionaryAttr dictionary = getNumberedAttrDictionary(op);
  if (!dictionary.empty())
    number(dictionary);

  if (op.getPropertiesStorageSize()) {
    if (getDesiredBytecodeVersion() >= 5)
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
  if (getDesiredBytecodeVersion() >= 5 && op.getPropertiesStorageSize())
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
  if (config.shouldElideLocations())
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
  return it->second->number;
}

std::optional<ValueNumbering> IRNumberingState::lookupValue(Value value) const {
  auto it = valueNumbers.find(value);
  if (it == valueNumbers.end())
    return std::nullopt;
  return it->second;
}
