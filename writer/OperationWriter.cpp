#include "quor/IR/Operation.h"
#include "writer/BytecodeWriter.h"
#include "writer/NestedSectionLayout.h"
#include "writer/OperationFieldFlag.h"

#include <optional>
#include <vector>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

namespace {
/// Marks a region whose values cannot be referred to.
constexpr unsigned kNotInScope = ~0u;

/// An operation whose regions are being written, and how far that has got.
struct RegionWalkFrame {
  Operation *op;
  /// Whether its regions restart value numbering.
  bool isolated;
  /// Whether its regions form a nested section of their own.
  bool framesSection;
  unsigned nextRegion = 0;
  /// The index of the region being written; 0 when none is, or when it has
  /// no blocks.
  unsigned openRegionIndex = 0;
  /// The number of the next value that the region defines.
  unsigned nextValueNumber = 0;
  /// The next block of the current region, and the next operation of the
  /// current block; null when they are exhausted.
  Block *nextBlock = nullptr;
  Operation *nextOp = nullptr;
};
} // namespace

LogicalResult BytecodeWriter::writeOp(EncodingEmitter &emitter, NestedSectionLayout &sections,
                                      Operation *op) {
  // The values that an operation may use are those of the regions being
  // written around it, up to the innermost isolated operation. The root's
  // results are usable wherever the root's scope extends.
  regionScopes.assign(numberingState.getRegionIndexEnd(), kNotInScope);
  regionScopes[0] = 0;
  isolatedOps.clear();
  recentValues.clear();

  // The records come out in program order, each operation's regions right
  // after its own fields. The stack holds one frame per operation whose
  // regions are open, so deep nesting costs heap, not call stack.
  std::vector<RegionWalkFrame> stack;
  // Values are numbered in the order in which they are written, as in the
  // numbering: block arguments, then the results of each operation.
  auto recordValues = [&](RegionWalkFrame &frame, auto values) {
    for (Value value : values)
      recentValues.insert(value.getAsOpaquePointer(),
                          {frame.nextValueNumber++, frame.openRegionIndex});
  };
  // Records come out in the pre-order of the numbering's walk.
  size_t position = 0;
  auto writeRecord = [&](Operation *current) -> LogicalResult {
    numberingState.prefetchForWrite(position);
    if (failed(writeOpFields(emitter, current, position++)))
      return failure();
    // The root's results belong to no region being written.
    if (!stack.empty())
      recordValues(stack.back(), current->getResults());
    if (current->getNumRegions() == 0)
      return success();
    bool isolated = numberingState.isIsolatedFromAbove(current);
    // From version 2 the regions of an isolated operation form a nested
    // section, so that a reader can skip or load them on their own.
    bool framesSection = config.desiredVersion >= 2 && isolated;
    if (framesSection)
      sections.open(emitter.size());
    if (isolated)
      isolatedOps.push_back(current);
    stack.push_back({current, isolated, framesSection});
    return success();
  };
  auto closeRegion = [&](RegionWalkFrame &frame) {
    if (frame.openRegionIndex)
      regionScopes[frame.openRegionIndex] = kNotInScope;
    frame.openRegionIndex = 0;
  };

  if (failed(writeRecord(op)))
    return failure();
  while (!stack.empty()) {
    RegionWalkFrame &frame = stack.back();
    if (Operation *next = frame.nextOp) {
      frame.nextOp = next->getNextNode();
      if (failed(writeRecord(next)))
        return failure();
      continue;
    }
    if (Block *block = frame.nextBlock) {
      frame.nextBlock = block->getNextNode();
      writeBlockHeader(emitter, *block);
      recordValues(frame, block->getArguments());
      frame.nextOp = block->empty() ? nullptr : &block->front();
      continue;
    }
    closeRegion(frame);
    if (frame.nextRegion != frame.op->getNumRegions()) {
      Region &region = frame.op->getRegion(frame.nextRegion++);
      if (const RegionNumbering *numbering = writeRegionHeader(emitter, region)) {
        frame.openRegionIndex = numbering->index;
        frame.nextValueNumber = numberingState.getFirstValueNumber(*numbering);
        regionScopes[numbering->index] = static_cast<unsigned>(isolatedOps.size());
        frame.nextBlock = &region.front();
      }
      continue;
    }
    if (frame.framesSection)
      sections.close(emitter.size());
    if (frame.isolated)
      isolatedOps.pop_back();
    stack.pop_back();
  }
  return success();
}

LogicalResult BytecodeWriter::emitUnreachableOperand(Operation *op, unsigned index,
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

LogicalResult BytecodeWriter::writeOpFields(EncodingEmitter &emitter, Operation *op,
                                            size_t position) {
  int64_t version = config.desiredVersion;

  // From version 5 the properties carry the inherent attributes, so only the
  // stored dictionary is written beside them.
  bool hasProperties = version >= 5 && op->getPropertiesStorageSize() != 0;
  std::optional<int64_t> propertiesIndex;
  if (hasProperties) {
    propertiesIndex = propertiesSection.emit(op);
    if (encodingFailure.hasFailed())
      return failure();
  }
  DictionaryAttr attrs =
      hasProperties ? op->getDiscardableAttrDictionary() : op->getAttrDictionary();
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
    uint8_t *out = EncodingEmitter::writeVarInt(begin, numberingState.getNumber(name));
    // The mask is known only once the fields are written; it is patched in
    // place, which works because nothing before the regions closes the
    // buffer.
    maskOffset = start + static_cast<uint64_t>(out - begin);
    ++out;
    out = EncodingEmitter::writeVarInt(out, numberingState.getLocationNumber(position));

    if (!attrs.empty()) {
      mask |= OperationFieldFlag::AttributesPresent;
      out = EncodingEmitter::writeVarInt(out, numberingState.getNumber(attrs));
    }
    if (propertiesIndex) {
      mask |= OperationFieldFlag::PropertiesPresent;
      out = EncodingEmitter::writeVarInt(out, static_cast<uint64_t>(*propertiesIndex));
    }
    if (numResults) {
      mask |= OperationFieldFlag::ResultsPresent;
      out = EncodingEmitter::writeVarInt(out, numResults);
      for (Type type : op->getResultTypes())
        out = EncodingEmitter::writeVarInt(out, numberingState.getNumber(type));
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
          numbering = numberingState.lookupValue(operand, position);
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
      emitter.emitVarInt(numberingState.getNumber(successor));
    }
  }

  // Most files have no value out of order at all.
  if (version >= 3 && numResults && numberingState.hasValuesOutOfOrder())
    writeUseListOrders(emitter, mask, op->getResults());

  unsigned numRegions = op->getNumRegions();
  if (numRegions)
    mask |= OperationFieldFlag::RegionsPresent;
  emitter.patchByte(maskOffset, mask);
  if (numRegions)
    emitter.emitVarIntWithFlag(numRegions, numberingState.isIsolatedFromAbove(op));
  return success();
}

const RegionNumbering *BytecodeWriter::writeRegionHeader(EncodingEmitter &emitter, Region &region) {
  if (region.empty()) {
    emitter.emitVarInt(/*numBlocks=*/0);
    return nullptr;
  }
  const RegionNumbering &numbering = numberingState.getRegionNumbering(&region);
  emitter.emitVarInt(numbering.numBlocks);
  emitter.emitVarInt(numbering.numValues);
  return &numbering;
}

void BytecodeWriter::writeBlockHeader(EncodingEmitter &emitter, Block &block) {
  int64_t version = config.desiredVersion;
  ArrayRef<BlockArgument> arguments = block.getArguments();
  bool hasArguments = !arguments.empty();
  emitter.emitVarIntWithFlag(numberingState.getBlockOpCount(&block), hasArguments);
  if (!hasArguments)
    return;

  emitter.emitVarInt(arguments.size());
  for (BlockArgument argument : arguments) {
    unsigned typeNumber = numberingState.getNumber(argument.getType());
    Location loc = argument.getLoc();
    // From version 4 an unknown location is left out. The test looks at the
    // argument's own location; the number written stands for the elided one.
    if (version >= 4) {
      bool hasLocation = !loc.isa<UnknownLoc>();
      emitter.emitVarIntWithFlag(typeNumber, hasLocation);
      if (hasLocation)
        emitter.emitVarInt(numberingState.getNumber(loc));
    } else {
      emitter.emitVarInt(typeNumber);
      emitter.emitVarInt(numberingState.getNumber(loc));
    }
  }

  if (version >= 3) {
    uint64_t flagsOffset = emitter.size();
    emitter.emitByte(0);
    uint8_t flags = 0;
    writeUseListOrders(emitter, flags, arguments);
    if (flags)
      emitter.patchByte(flagsOffset, flags);
  }
}
