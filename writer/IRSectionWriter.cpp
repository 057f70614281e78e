#include "writer/IRSectionWriter.h"

#include "numbering/EncoderDispatch.h"
#include "numbering/IRNumberingState.h"
#include "numbering/PreorderCursor.h"
#include "quor/IR/Operation.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/NestedSectionLayout.h"
#include "writer/OperationFieldFlag.h"
#include "writer/PropertiesSectionBuilder.h"
#include "writer/WriteContext.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// Marks a region whose values cannot be referred to.
constexpr unsigned kNotInScope = ~0u;
/// How far ahead of the operation being written its users are loaded.
constexpr size_t kUserPrefetchDistance = 64;
} // namespace

IRSectionWriter::IRSectionWriter(const WriteContext &context, PropertiesSectionBuilder &properties)
    : context(context), numbering(context.numbering), structure(context.numbering.getStructure()),
      properties(properties) {}

LogicalResult IRSectionWriter::write(Operation *op, EncodingEmitter &emitter) {
  // The body is written flat and framed afterwards, the section itself being
  // the outermost of its nested sections; see NestedSectionLayout.
  EncodingEmitter body;
  NestedSectionLayout sections(Section::IRBody);
  sections.open(0);
  body.emitVarIntWithFlag(/*numOps=*/1, /*hasArguments=*/false);
  if (failed(writeOps(body, sections, op)))
    return failure();
  sections.close(body.size());
  sections.splice(std::move(body), emitter);
  return success();
}

LogicalResult IRSectionWriter::writeOps(EncodingEmitter &emitter, NestedSectionLayout &sections,
                                        Operation *op) {
  root = op;
  // The values that an operation may use are those of the regions being
  // written around it, up to the innermost isolated operation. The root's
  // results are usable wherever the root's scope extends.
  regionScopes.assign(structure.getRegionIndexEnd(), kNotInScope);
  regionScopes[0] = 0;
  isolatedOps.clear();
  recentValues.clear();
  recentBlocks.clear();
  writesUseListOrders = context.has(VersionGate::UseListOrders) && structure.hasValuesOutOfOrder();

  // Values are numbered in the order in which the walk defines them, from
  // the first number of their region: block arguments, then the results of
  // each operation.
  auto recordValues = [&](const PreorderCursor &cursor, auto values) {
    unsigned regionIndex = cursor.getRegionIndex();
    unsigned number = structure.getFirstValueNumber(regionIndex) + cursor.getValuePosition();
    for (Value value : values)
      recentValues.insert(value.getAsOpaquePointer(), {number++, regionIndex});
  };

  // The records come out in program order, each operation's regions right
  // after its own fields, which is the pre-order of the structure.
  struct Events {
    IRSectionWriter &self;
    EncodingEmitter &emitter;
    NestedSectionLayout &sections;
    decltype(recordValues) &record;
    bool hasNestedSections;

    bool operation(const PreorderCursor &cursor) {
      Operation *op = cursor.getOperation();
      size_t position = cursor.getPosition();
      self.numbering.prefetchForWrite(position);
      // The use-list orders of a value read its users, mostly a little
      // after it, which the walk reaches only later.
      if (self.writesUseListOrders)
        self.structure.prefetchOperation(position + kUserPrefetchDistance);
      bool isIsolated =
          op->getNumRegions() && self.structure.isIsolatedFromAbove(
                                     self.structure.getRegionOp(cursor.getRegionOpOrdinal()));
      if (failed(self.writeOpFields(emitter, op, position, isIsolated)))
        return false;
      record(cursor, op->getResults());
      if (isIsolated) {
        // The regions of an isolated operation form a nested section, so
        // that a reader can skip or load them on their own.
        if (hasNestedSections)
          sections.open(emitter.size());
        self.isolatedOps.push_back(op);
      }
      return true;
    }
    void region(const PreorderCursor &cursor) {
      self.writeRegionHeader(emitter, cursor.getRegionIndex());
      // The successors of the region's operations are its blocks.
      unsigned blockNumber = 0;
      for (Block &block : *cursor.getRegion())
        self.recentBlocks.insert(&block, blockNumber++);
      if (unsigned index = cursor.getRegionIndex())
        self.regionScopes[index] = static_cast<unsigned>(self.isolatedOps.size());
    }
    void block(const PreorderCursor &cursor) {
      self.writeBlockHeader(emitter, *cursor.getBlock(), cursor.getBlockPosition());
      record(cursor, cursor.getBlock()->getArguments());
    }
    void endBlock(const PreorderCursor &) {}
    void endRegion(const PreorderCursor &cursor) {
      if (unsigned index = cursor.getRegionIndex())
        self.regionScopes[index] = kNotInScope;
    }
    void endOperation(const PreorderCursor &cursor) {
      if (!self.isolatedOps.empty() && self.isolatedOps.back() == cursor.getOperation()) {
        if (hasNestedSections)
          sections.close(emitter.size());
        self.isolatedOps.pop_back();
      }
    }
  } events{*this, emitter, sections, recordValues, context.has(VersionGate::NestedSections)};
  PreorderCursor cursor;
  return success(cursor.walk(op, events));
}

LogicalResult IRSectionWriter::emitUnreachableOperand(Operation *op, unsigned index,
                                                      std::optional<ValueNumbering> numbering) {
  InFlightDiagnostic diag = op->emitError() << "operand #" << index << " uses a value ";
  if (!numbering)
    diag << "defined outside the written operation";
  else if (regionScopes[numbering->regionIndex] == kNotInScope)
    diag << "defined in a region that does not enclose it";
  else
    diag << "defined outside the isolated region of '"
         << isolatedOps.back()->getName().getStringRef() << "'";
  return diag;
}

LogicalResult IRSectionWriter::writeOpFields(EncodingEmitter &emitter, Operation *op,
                                             size_t position, bool isIsolated) {
  std::optional<int64_t> propertiesIndex;
  if (writesProperties(*op, context.version)) {
    propertiesIndex = properties.emit(op);
    if (context.failure.hasFailed())
      return failure();
  }
  DictionaryAttr attrs = getWrittenAttrDictionary(*op, context.version);
  unsigned numResults = op->getNumResults();
  unsigned numOperands = op->getNumOperands();

  // The fields up to the operands go through one cursor: the name, the
  // mask, the location, the dictionary, the properties and the two counts,
  // then one varint per result and per operand.
  uint64_t maskOffset = 0;
  uint8_t mask = 0;
  {
    constexpr size_t kMaxSize = EncodingEmitter::kMaxVarIntSize;
    uint64_t start = emitter.size();
    uint8_t *const begin = emitter.beginWrite(kMaxSize * (7 + numResults + numOperands));
    OperationName name = op->getName();
    uint8_t *out = EncodingEmitter::writeVarInt(begin, numbering.getNumber(name));
    // The mask is known only once the fields are written; it is patched in
    // place, which works because nothing before the regions closes the
    // buffer.
    maskOffset = start + static_cast<uint64_t>(out - begin);
    ++out;
    out = EncodingEmitter::writeVarInt(out, numbering.getLocationNumber(position));

    if (!attrs.empty()) {
      mask |= OperationFieldFlag::AttributesPresent;
      out = EncodingEmitter::writeVarInt(out, numbering.getNumber(attrs));
    }
    if (propertiesIndex) {
      mask |= OperationFieldFlag::PropertiesPresent;
      out = EncodingEmitter::writeVarInt(out, static_cast<uint64_t>(*propertiesIndex));
    }
    if (numResults) {
      mask |= OperationFieldFlag::ResultsPresent;
      out = EncodingEmitter::writeVarInt(out, numResults);
      for (Type type : op->getResultTypes())
        out = EncodingEmitter::writeVarInt(out, numbering.getNumber(type));
    }

    // A value number means a value only within the scope it was given in,
    // and only among the regions around the use.
    if (numOperands) {
      mask |= OperationFieldFlag::OperandsPresent;
      out = EncodingEmitter::writeVarInt(out, numOperands);
      unsigned scope = static_cast<unsigned>(isolatedOps.size());
      for (unsigned index = 0; index != numOperands; ++index) {
        Value operand = op->getOperand(index);
        std::optional<ValueNumbering> numbering;
        if (const ValueNumbering *recent = recentValues.lookup(operand.getAsOpaquePointer()))
          numbering = *recent;
        else
          numbering = structure.lookupValue(operand, position);
        if (!numbering || regionScopes[numbering->regionIndex] != scope)
          return emitUnreachableOperand(op, index, numbering);
        out = EncodingEmitter::writeVarInt(out, numbering->number);
      }
    }
    emitter.endWrite(out);
  }

  // A block number means a block of the region being written.
  if (unsigned numSuccessors = op->getNumSuccessors()) {
    mask |= OperationFieldFlag::SuccessorsPresent;
    emitter.emitVarInt(numSuccessors);
    for (unsigned index = 0; index != numSuccessors; ++index) {
      Block *successor = op->getSuccessor(index);
      if (op == root)
        return op->emitError() << "successor #" << index << " lies outside the written operation";
      if (successor->getParent() != op->getParentRegion())
        return op->emitError() << "successor #" << index
                               << " is not a block of the region that holds the operation";
      const unsigned *recent = recentBlocks.lookup(successor);
      emitter.emitVarInt(recent ? *recent : numbering.getNumber(successor));
    }
  }

  if (writesUseListOrders && numResults)
    writeUseListOrders(emitter, mask, op->getResults(), position);

  unsigned numRegions = op->getNumRegions();
  if (numRegions)
    mask |= OperationFieldFlag::RegionsPresent;
  emitter.patchByte(maskOffset, mask);
  if (numRegions)
    emitter.emitVarIntWithFlag(numRegions, isIsolated);
  return success();
}

void IRSectionWriter::writeRegionHeader(EncodingEmitter &emitter, unsigned regionIndex) {
  if (!regionIndex) {
    emitter.emitVarInt(/*numBlocks=*/0);
    return;
  }
  const RegionNumbering &record = structure.getRegion(regionIndex);
  emitter.emitVarInt(record.numBlocks);
  emitter.emitVarInt(record.numValues);
}

void IRSectionWriter::writeBlockHeader(EncodingEmitter &emitter, Block &block,
                                       size_t blockPosition) {
  ArrayRef<BlockArgument> arguments = block.getArguments();
  bool hasArguments = !arguments.empty();
  emitter.emitVarIntWithFlag(structure.getBlockOpCount(blockPosition), hasArguments);
  if (!hasArguments)
    return;

  emitter.emitVarInt(arguments.size());
  for (BlockArgument argument : arguments) {
    unsigned typeNumber = numbering.getNumber(argument.getType());
    Location loc = argument.getLoc();
    // With the flag an unknown location is left out. The test looks at the
    // argument's own location; the number written stands for the elided one.
    if (context.has(VersionGate::ArgumentLocationFlag)) {
      bool hasLocation = !loc.isa<UnknownLoc>();
      emitter.emitVarIntWithFlag(typeNumber, hasLocation);
      if (hasLocation)
        emitter.emitVarInt(numbering.getNumber(loc));
    } else {
      emitter.emitVarInt(typeNumber);
      emitter.emitVarInt(numbering.getNumber(loc));
    }
  }

  if (context.has(VersionGate::UseListOrders)) {
    uint64_t flagsOffset = emitter.size();
    emitter.emitByte(0);
    uint8_t flags = 0;
    writeUseListOrders(emitter, flags, arguments, structure.getBlock(blockPosition).firstOpNumber);
    if (flags)
      emitter.patchByte(flagsOffset, flags);
  }
}

void IRSectionWriter::writeUseListOrders(EncodingEmitter &emitter, uint8_t &flags, ValueRange range,
                                         size_t definitionPosition) {
  // The values out of order, in increasing value index, each with where its
  // permutation from the default order to the current one starts in
  // `permutations`.
  useOrders.clear();
  permutations.clear();

  for (size_t valueIndex = 0, e = range.size(); valueIndex != e; ++valueIndex) {
    Value value = range[valueIndex];
    // A value with fewer than two uses has no order to keep; the numbering
    // knows most others to be in default order, which spares a look at
    // their use lists.
    if (value.use_empty() || value.hasOneUse() || !structure.mayHaveUseListOrder(value))
      continue;

    useKeys.clear();
    bool inDefaultOrder = true;
    for (OpOperand &use : value.getUses()) {
      // A use by an operation outside the root is not in the file, so the
      // order covers only the uses inside it.
      std::optional<size_t> ownerNumber =
          structure.findPosition(use.getOwner(), definitionPosition);
      if (!ownerNumber)
        continue;
      uint64_t key = (uint64_t(*ownerNumber) << 32) | use.getOperandNumber();
      if (!useKeys.empty() && useKeys.back().second <= key)
        inDefaultOrder = false;
      useKeys.emplace_back(static_cast<unsigned>(useKeys.size()), key);
    }
    if (inDefaultOrder)
      continue;

    // Keys are distinct, so any sort gives the same order.
    std::sort(useKeys.begin(), useKeys.end(),
              [](const auto &lhs, const auto &rhs) { return lhs.second > rhs.second; });
    useOrders.emplace_back(static_cast<unsigned>(valueIndex), permutations.size());
    for (const auto &useKey : useKeys)
      permutations.push_back(useKey.first);
  }
  if (useOrders.empty())
    return;

  flags |= OperationFieldFlag::UseListOrdersPresent;
  // A single value needs neither a count nor an index.
  bool hasMultipleValues = range.size() > 1;
  if (hasMultipleValues)
    emitter.emitVarInt(useOrders.size());
  for (size_t order = 0, e = useOrders.size(); order != e; ++order) {
    auto [valueIndex, first] = useOrders[order];
    size_t last = order + 1 != e ? useOrders[order + 1].second : permutations.size();
    ArrayRef<unsigned> permutation(permutations.data() + first, last - first);
    if (hasMultipleValues)
      emitter.emitVarInt(valueIndex);

    size_t numUses = permutation.size();
    size_t numMoved = 0;
    for (size_t position = 0; position != numUses; ++position)
      numMoved += permutation[position] != position;
    // Pairs when fewer than half of the uses moved; the flag tells the form.
    if (numMoved < (numUses >> 1)) {
      emitter.emitVarIntWithFlag(2 * numMoved, true);
      for (size_t position = 0; position != numUses; ++position) {
        if (permutation[position] != position) {
          emitter.emitVarInt(permutation[position]);
          emitter.emitVarInt(position);
        }
      }
    } else {
      emitter.emitVarIntWithFlag(numUses, false);
      for (unsigned usePosition : permutation)
        emitter.emitVarInt(usePosition);
    }
  }
}
