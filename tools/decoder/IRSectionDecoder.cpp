/*
 * Decodes nested operations, regions and blocks with an explicit stack of frames, so that deep
 * nesting costs heap memory and not call stack. The main loop looks at the top frame and takes one
 * step: it reads the next operation or header, or closes what has run out. An operation with
 * regions pushes a frame, while headers only fill in the frame they belong to. Frames also carry
 * the value numbering and use counts, so operands are resolved as they are read and use-list
 * orders are checked when their region closes. Records go either to the file or to a visitor.
 */
#include "IRSectionDecoder.h"

#include "FramedSection.h"

#include <algorithm>
#include <utility>

namespace quor::tool {

namespace {

// Bits of an operation's field mask. The fields do not follow in bit order: the file holds
// attributes, properties, results, operands, successors, use-list orders and then regions.
enum OperationField : uint8_t {
  AttributesPresent = 0x01,
  ResultsPresent = 0x02,
  OperandsPresent = 0x04,
  SuccessorsPresent = 0x08,
  RegionsPresent = 0x10,
  UseListOrdersPresent = 0x20,
  PropertiesPresent = 0x40,
  ReservedField = 0x80,
};

/// Stands for the top-level block, which is no region of the file; its
/// values are the root's results.
constexpr uint64_t kTopLevel = UINT64_MAX;
/// Name, field mask and location.
constexpr uint64_t kMinOperationSize = 3;

/// A run of pool entries; every pool is smaller than its section, which is
/// smaller than 4 GiB.
IndexRange rangeOf(size_t begin, uint64_t size) {
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(size)};
}

// The high four bits pick the first digit and the low four the second, so 32 becomes 0x20.
std::string hexByte(uint8_t byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'0', 'x', digits[byte >> 4], digits[byte & 15]};
}

/// A use-list order to compare with the uses of its value once its region
/// is complete, when every use of the value is known.
struct UseCheck {
  /// Position of the value in its region.
  uint32_t local;
  /// Value number and offset of the order, for the message.
  uint64_t value;
  uint64_t offset;
  /// Full form: the use count; pair form: the highest use position, which
  /// the uses must exceed.
  uint64_t count;
  // Selects the comparison in checkUses: equal when set, greater when not.
  bool exact;
  uint64_t uses = 0;
};

/// An operation whose regions are being decoded, with the region and the
/// block in progress. The bottom frame stands for the top-level block.
struct Frame {
  // Index of the operation's record, used only to fill in its regions when records are kept.
  uint32_t op = 0;
  uint64_t regionsLeft = 0;
  std::vector<uint32_t> regionIndices;
  /// The regions lie in a nested section, whose reader this frame pushed.
  bool ownsReader = false;
  /// The frames from this one up hold the regions whose values are visible.
  size_t scopeBegin = 0;
  /// The value number at which each of the regions starts.
  uint32_t firstValue = 0;

  // Tested after inBlock, so the two flags form one state: both are set while operations are read,
  // only this one between blocks, and neither between regions.
  bool inRegion = false;
  uint64_t region = kTopLevel;
  // Kept because a count that is too high shows only at the region's end, and the message should
  // point back at the count.
  uint64_t valueCountOffset = 0;
  // Declared by the region header; in the bottom frame, which has no header, it grows with
  // valuesDefined.
  uint64_t valueCount = 0;
  uint64_t valuesDefined = 0;
  /// Values before this one have their use-list orders, if any, in `checks`.
  uint64_t valuesSettled = 0;
  /// The use-list orders of the region's values, in value order.
  std::vector<UseCheck> checks;
  /// Uses of the region's values that came before the values were settled.
  std::vector<uint32_t> earlyUses;
  // Also the bound for the successor indexes of the region's operations, so it stays fixed while
  // blocksLeft counts down.
  uint64_t blockCount = 0;
  uint64_t blocksLeft = 0;
  std::vector<uint32_t> blockIndices;

  bool inBlock = false;
  uint64_t block = 0;
  uint64_t opsLeft = 0;
  std::vector<uint32_t> opIndices;

  /// Counts a use of the value at `local` in the region.
  void countUse(uint32_t local) {
    // The use-list order of such a value may still be unread, so a lookup now could miss it. With
    // valuesSettled at 3, a use of local 5 is set aside for checkUses and a use of local 2 is
    // counted at once.
    if (local >= valuesSettled) {
      earlyUses.push_back(local);
      return;
    }
    if (UseCheck *check = findCheck(local))
      ++check->uses;
  }
  // Binary search, which needs `checks` in ascending order of `local`. Gives null for a value
  // without a use-list order; the pointer holds only until `checks` grows or is cleared.
  UseCheck *findCheck(uint32_t local) {
    auto it = std::lower_bound(checks.begin(), checks.end(), local,
                               [](const UseCheck &check, uint32_t l) { return check.local < l; });
    return it != checks.end() && it->local == local ? &*it : nullptr;
  }
};

// State of one pass over one section. It serves a single decode call, as the counters and the
// reader stack are not reset.
class IRDecoder {
public:
  IRDecoder(BytecodeFile &file, bool keep, IRVisitor *visitor)
      : file(file), keep(keep), visitor(visitor) {}

  bool decode(ByteReader &content);

private:
  ByteReader &reader() { return readers.back(); }
  bool decodeRegionHeader(size_t frameIndex);
  bool decodeBlockHeader(size_t frameIndex);
  bool decodeOperation(size_t frameIndex);
  bool decodeUseListOrders(size_t frameIndex, uint64_t rangeSize, uint32_t firstValue,
                           IndexRange &orders, const bytes::FieldName &owner);
  bool defineValues(size_t frameIndex, uint64_t count, uint64_t at, uint32_t &firstValue);
  bool resolveOperand(size_t frameIndex, uint64_t value, uint64_t at,
                      const bytes::FieldName &label);
  bool checkUses(Frame &frame);
  IndexRange flush(std::vector<uint32_t> &items);
  bool pushNumber(uint64_t value, uint64_t at, const bytes::FieldName &what);

  /// Shrinks the pools back to what they held before a record that is not
  /// kept.
  struct PoolSizes {
    size_t numbers, arguments, useListOrders;
  };
  PoolSizes poolSizes() const {
    return {file.numbers.size(), file.arguments.size(), file.useListOrders.size()};
  }
  void restore(const PoolSizes &sizes) {
    file.numbers.resize(sizes.numbers);
    file.arguments.resize(sizes.arguments);
    file.useListOrders.resize(sizes.useListOrders);
  }

  BytecodeFile &file;
  const bool keep;
  IRVisitor *const visitor;
  /// The indexes of the next operation, region and block.
  uint64_t nextOperation = 0;
  // Advances whether or not records are kept. A header takes its number before anything nested in
  // it is read, so the numbering is pre-order and matches the order in which records are pushed.
  uint64_t nextRegion = 0;
  uint64_t nextBlock = 0;
  // Outermost first. A push may move the frames, so the decode methods take an index rather than a
  // reference.
  std::vector<Frame> frames;
  // The section's reader at the bottom, and above it one for each nested section still open.
  std::vector<ByteReader> readers;
};

// Appends a finished list of child indexes to the shared array in one piece. Descendants are
// decoded between siblings, so the indexes must be collected in the frame first; written directly,
// they would mix with those of deeper levels. If the array holds 9 entries, the list {1, 4} gets
// begin 9 and size 2. The list is left empty for the next block or region.
IndexRange IRDecoder::flush(std::vector<uint32_t> &items) {
  IndexRange range{static_cast<uint32_t>(file.children.size()),
                   static_cast<uint32_t>(items.size())};
  file.children.insert(file.children.end(), items.begin(), items.end());
  items.clear();
  return range;
}

// Narrows a number to the 32 bits of a pool entry. Type indexes and full-form use positions skip
// this, since a range check has already bounded them.
bool IRDecoder::pushNumber(uint64_t value, uint64_t at, const bytes::FieldName &what) {
  // Only what the file cannot check (the operands and successors of the
  // root, use positions of its results) can be this large.
  if (value > UINT32_MAX)
    return reader().fail(at, what.str() + " is " + std::to_string(value) +
                                 ", more than the decoder holds (" + std::to_string(UINT32_MAX) +
                                 ")");
  file.numbers.push_back(static_cast<uint32_t>(value));
  return true;
}

bool IRDecoder::decode(ByteReader &content) {
  // From here on the bytes come from the copy on the stack, through reader().
  readers.push_back(content);
  uint64_t start = reader().offset();
  uint64_t numOps;
  bool hasArguments;
  if (!reader().readVarIntWithFlag(numOps, hasArguments, "the top-level block header"))
    return false;
  if (numOps != 1 || hasArguments)
    return reader().fail(start, "the top-level block must hold one operation and no arguments");
  // Starts as if the headers of a one-block region had just been read, so the root needs no
  // special path through the loop. Its firstValue of 0 makes the root's results the values from %0
  // up.
  Frame top;
  top.inRegion = true;
  top.inBlock = true;
  top.opsLeft = 1;
  frames.push_back(std::move(top));

  // Each pass fetches the top frame anew, as the last step may have pushed or popped one. A root
  // with one region, one block and one leaf operation takes nine passes: root, region header,
  // block header, leaf, then the ends of the block, the region and the root's frame, and two more
  // to close the bottom frame.
  while (!frames.empty()) {
    size_t index = frames.size() - 1;
    Frame &frame = frames.back();
    if (frame.inBlock) {
      if (frame.opsLeft > 0) {
        // Counted before the call, because decodeOperation may push a frame, which can move this
        // one and leave `frame` dangling.
        --frame.opsLeft;
        if (!decodeOperation(index))
          return false;
        continue;
      }
      frame.inBlock = false;
      // The top-level block has no record, so the root's index in its list is not written out.
      if (keep && frame.region != kTopLevel)
        file.blocks[frame.block].operations = flush(frame.opIndices);
      continue;
    }
    if (frame.inRegion) {
      if (frame.blocksLeft > 0) {
        // decodeBlockHeader derives the block's position from the lowered count: for the first of
        // 3 blocks, 3 - 2 - 1 = 0.
        --frame.blocksLeft;
        if (!decodeBlockHeader(index))
          return false;
        continue;
      }
      frame.inRegion = false;
      if (frame.region == kTopLevel) {
        frames.pop_back();
        continue;
      }
      // defineValues already refuses too many values, so only too few can show here.
      if (frame.valuesDefined != frame.valueCount)
        return reader().fail(frame.valueCountOffset,
                             numbered("region", frame.region) + " declares " +
                                 countOf(frame.valueCount, "value") + " but defines " +
                                 std::to_string(frame.valuesDefined));
      // Uses may come from anywhere in the region, also from nested regions that see its values.
      // Those are all closed by now, so the counts are final.
      if (!checkUses(frame))
        return false;
      if (keep)
        file.regions[frame.region].blocks = flush(frame.blockIndices);
      continue;
    }
    if (frame.regionsLeft > 0) {
      --frame.regionsLeft;
      if (!decodeRegionHeader(index))
        return false;
      continue;
    }
    if (keep)
      file.operations[frame.op].regions = flush(frame.regionIndices);
    // The nested section must be used up before its reader is dropped; after that the enclosing
    // reader continues with the operation that follows.
    if (frame.ownsReader) {
      if (!reader().expectEnd())
        return false;
      readers.pop_back();
    }
    frames.pop_back();
  }
  // The nested readers are gone by now, so this tests the end of the section itself.
  return reader().expectEnd();
}

// Reads the block count, and a value count only if there are blocks. An empty region leaves
// inRegion unset, so the main loop goes straight on to the next region or closes the operation.
bool IRDecoder::decodeRegionHeader(size_t frameIndex) {
  Frame &frame = frames[frameIndex];
  uint64_t regionIndex = nextRegion++;
  auto label = [&] { return numbered("region", regionIndex); };
  RegionRecord region;
  region.offset = static_cast<uint32_t>(reader().offset());
  // Every region of an operation starts at the same number, since siblings do not see each other's
  // values.
  region.firstValue = frame.firstValue;
  uint64_t numBlocks;
  if (!reader().readCount(numBlocks, 1, [&] { return "the block count of " + label(); }))
    return false;
  if (numBlocks != 0) {
    frame.valueCountOffset = reader().offset();
    // Each value takes at least the byte of its type.
    uint64_t valueCount;
    if (!reader().readCount(valueCount, 1, [&] { return "the value count of " + label(); }))
      return false;
    region.valueCount = static_cast<uint32_t>(valueCount);
    region.blocks.size = static_cast<uint32_t>(numBlocks);
    frame.inRegion = true;
    frame.region = regionIndex;
    frame.valueCount = valueCount;
    // The frame is reused for each region of the operation, and local numbers start again at 0.
    // Orders or uses left from the previous region would be matched with the wrong values.
    frame.valuesDefined = 0;
    frame.valuesSettled = 0;
    frame.checks.clear();
    frame.earlyUses.clear();
    frame.blockCount = numBlocks;
    frame.blocksLeft = numBlocks;
  }
  if (keep) {
    frame.regionIndices.push_back(static_cast<uint32_t>(regionIndex));
    file.regions.push_back(region);
  } else if (visitor) {
    // A frame adds three levels: operation, region and block. The root's regions are read in frame
    // 1 and get depth 3 * 1 - 2 = 1, their blocks 2 and the operations in those 3.
    visitor->region(file, regionIndex, region, 3 * frameIndex - 2);
  }
  return true;
}

// Hands out the next `count` value numbers of the region. In a region that starts at 10 and has 4
// values defined, the first new one is 14.
bool IRDecoder::defineValues(size_t frameIndex, uint64_t count, uint64_t at, uint32_t &firstValue) {
  Frame &frame = frames[frameIndex];
  firstValue = static_cast<uint32_t>(frame.firstValue + frame.valuesDefined);
  // Nothing was declared for the top level, so any count is taken. Raising valueCount makes the
  // root's results visible to resolveOperand and lets non-isolated regions of the root number
  // their values after them.
  if (frame.region == kTopLevel) {
    frame.valuesDefined += count;
    frame.valueCount = frame.valuesDefined;
    return true;
  }
  // The difference cannot wrap, since valuesDefined never exceeds valueCount here. With 5 declared
  // and 3 defined, 2 more pass and 3 fail.
  if (count > frame.valueCount - frame.valuesDefined)
    return reader().fail(at, numbered("region", frame.region) + " declares " +
                                 countOf(frame.valueCount, "value") + " but defines more");
  frame.valuesDefined += count;
  return true;
}

// Reads the operation count and the arguments, then puts the frame into block state; the
// operations themselves are left to the main loop.
bool IRDecoder::decodeBlockHeader(size_t frameIndex) {
  const uint64_t version = file.version;
  uint64_t blockIndex = nextBlock++;
  const PoolSizes before = poolSizes();
  auto label = [&] { return numbered("block", blockIndex); };
  BlockRecord block;
  block.offset = static_cast<uint32_t>(reader().offset());
  uint64_t numOps;
  bool hasArguments;
  if (!reader().readVarIntWithFlag(numOps, hasArguments,
                                   [&] { return "the header of " + label(); }))
    return false;
  // Dividing avoids the overflow that numOps * 3 could have. With 10 bytes left, 3 operations are
  // the most that fit.
  if (numOps > reader().remaining() / kMinOperationSize)
    return reader().fail(block.offset, label() + " announces " + std::to_string(numOps) +
                                           " operations, more than the remaining " +
                                           std::to_string(reader().remaining()) + " bytes of " +
                                           reader().name() + " can hold");
  if (hasArguments) {
    uint64_t countOffset = reader().offset();
    uint64_t numArguments;
    // Before version 4 every argument has a type and a location.
    if (!reader().readCount(numArguments, version >= 4 ? 1 : 2,
                            [&] { return "the argument count of " + label(); }))
      return false;
    if (numArguments == 0)
      return reader().fail(countOffset, label() + " has the arguments flag but no arguments");
    uint32_t firstValue;
    // Reserves the numbers of all arguments before the first is read, so a count beyond the
    // region's declared values fails at the count.
    if (!defineValues(frameIndex, numArguments, countOffset, firstValue))
      return false;
    block.arguments = rangeOf(file.arguments.size(), numArguments);
    for (uint64_t i = 0; i < numArguments; ++i) {
      auto argument = [&] { return numbered("argument", i) + " of " + label(); };
      auto typeName = [&] { return "the type of " + argument(); };
      BlockArgument arg;
      arg.value = static_cast<uint32_t>(firstValue + i);
      uint64_t at = reader().offset();
      bool hasLocation = true;
      uint64_t type;
      if (version >= 4 ? !reader().readVarIntWithFlag(type, hasLocation, typeName)
                       : !reader().readVarInt(type, typeName))
        return false;
      if (!reader().checkIndex(at, type, file.types.size(), typeName, "type"))
        return false;
      arg.type = static_cast<uint32_t>(type);
      if (hasLocation) {
        uint64_t location;
        if (!reader().readIndex(
                location, file.attributes.size(), [&] { return "the location of " + argument(); },
                "attribute"))
          return false;
        arg.location = static_cast<uint32_t>(location);
      }
      file.arguments.push_back(arg);
    }
    // A block without arguments does not have this byte, as there is nothing to order.
    if (version >= 3) {
      uint64_t at = reader().offset();
      uint8_t flag;
      if (!reader().readByte(flag, [&] { return "the use-list byte of " + label(); }))
        return false;
      // The whole byte is compared, not just the bit: 0x21 fails although 0x20 is set in it.
      if (flag == UseListOrdersPresent) {
        if (!decodeUseListOrders(frameIndex, numArguments, firstValue, block.useListOrders,
                                 [&] { return "the arguments of " + label(); }))
          return false;
      } else if (flag != 0) {
        return reader().fail(at, "the use-list byte of " + label() + " is " + hexByte(flag) +
                                     ", expected 0x00 or 0x20");
      }
    }
  }
  Frame &frame = frames[frameIndex];
  // Must follow the reading of the arguments' orders. countUse looks settled values up in `checks`
  // at once and drops a use it finds no entry for.
  frame.valuesSettled = frame.valuesDefined;
  frame.inBlock = true;
  frame.block = blockIndex;
  frame.opsLeft = numOps;
  block.operations.size = static_cast<uint32_t>(numOps);
  if (keep) {
    frame.blockIndices.push_back(static_cast<uint32_t>(blockIndex));
    file.blocks.push_back(block);
    return true;
  }
  if (visitor)
    visitor->block(file, blockIndex, frame.blockCount - frame.blocksLeft - 1, block,
                   3 * frameIndex - 1);
  restore(before);
  return true;
}

// Finds the region that defines `value` and counts the use there. With visible regions starting at
// 0, 2 and 7, value 4 is matched with the one at 2, as local 2. The bound is the declared count,
// so an operand may name a value defined later in the region.
bool IRDecoder::resolveOperand(size_t frameIndex, uint64_t value, uint64_t at,
                               const bytes::FieldName &label) {
  // The visible regions hold consecutive value ranges, innermost last.
  auto begin = frames.begin() + static_cast<ptrdiff_t>(frames[frameIndex].scopeBegin);
  auto end = frames.begin() + static_cast<ptrdiff_t>(frameIndex) + 1;
  // The search needs ascending firstValue, which holds only from scopeBegin up, as numbering
  // restarts at an isolated operation. Where a region without values shares its start with the
  // next one, the last of them is taken, which is the inner one.
  auto it = std::upper_bound(begin, end, value, [](uint64_t number, const Frame &frame) {
    return number < frame.firstValue;
  });
  if (it == begin || value - (it - 1)->firstValue >= (it - 1)->valueCount)
    return reader().fail(at, "an operand of " + label.str() + " refers to value %" +
                                 std::to_string(value) + ", which is not defined in its scope");
  Frame &scope = *(it - 1);
  if (scope.region != kTopLevel)
    scope.countUse(static_cast<uint32_t>(value - scope.firstValue));
  return true;
}

// Reads one operation up to its region count and leaves the regions to the main loop by pushing a
// frame for them. The record is settled before that push, so parents come before their children.
bool IRDecoder::decodeOperation(size_t frameIndex) {
  const uint64_t version = file.version;
  uint64_t opIndex = nextOperation++;
  auto label = [&] { return numbered("operation", opIndex); };
  if (keep)
    frames[frameIndex].opIndices.push_back(static_cast<uint32_t>(opIndex));
  const PoolSizes before = poolSizes();
  const bool isRoot = frames[frameIndex].region == kTopLevel;
  ByteReader &r = reader();

  OperationRecord op;
  op.offset = static_cast<uint32_t>(r.offset());
  uint64_t index;
  if (!r.readIndex(
          index, file.operationNames.size(), [&] { return "the name of " + label(); },
          "operation name"))
    return false;
  op.name = static_cast<uint32_t>(index);
  uint64_t maskOffset = r.offset();
  if (!r.readByte(op.fieldMask, [&] { return "the field mask of " + label(); }))
    return false;
  const uint8_t mask = op.fieldMask;
  // The mask is checked before the fields it announces, because it decides how all the following
  // bytes are read.
  if (mask & ReservedField)
    return r.fail(maskOffset, "the field mask " + hexByte(mask) + " of " + label() +
                                  " sets the reserved bit 0x80");
  if ((mask & PropertiesPresent) && version < 5)
    return r.fail(maskOffset,
                  "the field mask of " + label() + " announces properties, which need version 5");
  if ((mask & UseListOrdersPresent) && version < 3)
    return r.fail(maskOffset, "the field mask of " + label() +
                                  " announces use-list orders, which need version 3");
  if (!r.readIndex(
          index, file.attributes.size(), [&] { return "the location of " + label(); }, "attribute"))
    return false;
  op.location = static_cast<uint32_t>(index);
  if (mask & AttributesPresent) {
    if (!r.readIndex(
            index, file.attributes.size(), [&] { return "the attribute dictionary of " + label(); },
            "attribute"))
      return false;
    op.attributes = static_cast<uint32_t>(index);
  }
  if (mask & PropertiesPresent) {
    if (!r.readIndex(
            index, file.properties.size(), [&] { return "the properties of " + label(); },
            "properties blob"))
      return false;
    op.properties = static_cast<uint32_t>(index);
  }

  // Reads a count whose flag promises at least one entry.
  auto readList = [&](uint64_t &count, std::string_view what) {
    uint64_t at = r.offset();
    if (!r.readCount(count, 1, [&] { return "the " + std::string(what) + " count of " + label(); }))
      return false;
    if (count == 0)
      return r.fail(at, label() + " has the " + std::string(what) + "s flag but no " +
                            std::string(what) + "s");
    return true;
  };
  uint64_t numResults = 0;
  if (mask & ResultsPresent) {
    uint64_t at = r.offset();
    if (!readList(numResults, "result"))
      return false;
    // The start is taken before the first push, and nothing else adds to the pool until the loop
    // ends, so the entries are contiguous. Operands and successors follow the same pattern.
    op.resultTypes = rangeOf(file.numbers.size(), numResults);
    for (uint64_t i = 0; i < numResults; ++i) {
      if (!r.readIndex(
              index, file.types.size(), [&] { return "a result type of " + label(); }, "type"))
        return false;
      file.numbers.push_back(static_cast<uint32_t>(index));
    }
    if (!defineValues(frameIndex, numResults, at, op.firstResultValue))
      return false;
  }
  if (mask & OperandsPresent) {
    uint64_t count;
    if (!readList(count, "operand"))
      return false;
    op.operands = rangeOf(file.numbers.size(), count);
    auto operand = [&] { return "an operand of " + label(); };
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = r.offset();
      if (!r.readVarInt(index, operand))
        return false;
      // The root's operands are defined outside the file.
      if (!isRoot && !resolveOperand(frameIndex, index, at, label))
        return false;
      if (!pushNumber(index, at, operand))
        return false;
    }
  }
  if (mask & SuccessorsPresent) {
    uint64_t count;
    if (!readList(count, "successor"))
      return false;
    op.successors = rangeOf(file.numbers.size(), count);
    auto successor = [&] { return "a successor of " + label(); };
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = r.offset();
      if (!r.readVarInt(index, successor))
        return false;
      // Successors are positions within the enclosing region, not file-wide block numbers. In a
      // region of 3 blocks, 0 to 2 are valid, including blocks not yet read.
      if (!isRoot && !r.checkIndex(at, index, frames[frameIndex].blockCount, successor, "block"))
        return false;
      if (!pushNumber(index, at, successor))
        return false;
    }
  }
  if (mask & UseListOrdersPresent) {
    if (numResults == 0)
      return r.fail(maskOffset, label() + " has use-list orders but no results");
    if (!decodeUseListOrders(frameIndex, numResults, op.firstResultValue, op.useListOrders,
                             [&] { return "the results of " + label(); }))
      return false;
  }
  // Comes after the operands and the orders, so an operation's use of its own result is among the
  // early uses.
  frames[frameIndex].valuesSettled = frames[frameIndex].valuesDefined;
  // Hands on or keeps the operation once its regions, if any, are counted.
  auto settle = [&] {
    // Works on `op` by reference, so the region fields must be final when this is called.
    if (keep) {
      file.operations.push_back(op);
      return;
    }
    if (visitor)
      visitor->operation(file, opIndex, op, 3 * frameIndex);
    restore(before);
  };
  if (!(mask & RegionsPresent)) {
    settle();
    return true;
  }

  uint64_t at = r.offset();
  uint64_t numRegions;
  if (!r.readVarIntWithFlag(numRegions, op.isolated,
                            [&] { return "the region count of " + label(); }))
    return false;
  if (numRegions == 0)
    return r.fail(at, label() + " has the regions flag but no regions");
  // Each region takes at least the byte of its block count.
  if (numRegions > r.remaining())
    return r.fail(at, "the region count " + std::to_string(numRegions) + " of " + label() +
                          " exceeds what the " + std::to_string(r.remaining()) +
                          " remaining bytes of " + r.name() + " can hold");
  op.regions.size = static_cast<uint32_t>(numRegions);
  Frame child;
  child.op = static_cast<uint32_t>(opIndex);
  child.regionsLeft = numRegions;
  // The regions of an isolated operation see only their own values, which
  // start again at 0; others continue after the values of the enclosing region.
  const Frame &parent = frames[frameIndex];
  // frames.size() is the index `child` is about to get, so an isolated scope begins with the child
  // itself. Otherwise the child skips all values its parent declares, even those defined after
  // this operation: a parent that starts at 10 with 4 values gives 14.
  child.scopeBegin = op.isolated ? frames.size() : parent.scopeBegin;
  child.firstValue = op.isolated ? 0 : parent.firstValue + parent.valueCount;
  std::optional<FramedSection> section;
  // Before version 2 the regions of an isolated operation follow inline, and the current reader
  // simply goes on.
  if (op.isolated && version >= 2) {
    section = readFramedSection(r);
    if (!section)
      return false;
    if (section->info.id != static_cast<unsigned>(SectionId::IRBody))
      return r.fail(section->info.headerOffset, "expected the nested IR section (ID 4) of " +
                                                    label() + ", found section ID " +
                                                    std::to_string(section->info.id));
    op.regionsInSection = true;
    child.ownsReader = true;
  }
  settle();
  // Last, because growing `readers` may invalidate `r`. The reader goes on together with its
  // frame, and ownsReader makes the main loop take both off together.
  if (section)
    readers.push_back(std::move(section->content));
  frames.push_back(std::move(child));
  return true;
}

// Reads the orders for `rangeSize` consecutive values from `firstValue` on. A single value has
// exactly one order, so neither the count nor the value index is in the file then. Each order is
// checked in itself here and against the actual uses in checkUses.
bool IRDecoder::decodeUseListOrders(size_t frameIndex, uint64_t rangeSize, uint32_t firstValue,
                                    IndexRange &orders, const bytes::FieldName &owner) {
  ByteReader &r = reader();
  Frame &frame = frames[frameIndex];
  uint64_t count = 1;
  if (rangeSize > 1) {
    uint64_t at = r.offset();
    // An entry takes at least its value index and its header.
    if (!r.readCount(count, 2, [&] { return "the use-list order count of " + owner.str(); }))
      return false;
    if (count == 0 || count > rangeSize)
      return r.fail(at, "the use-list order count " + std::to_string(count) + " of " + owner.str() +
                            " is not between 1 and " + std::to_string(rangeSize));
  }
  orders = rangeOf(file.useListOrders.size(), count);
  for (uint64_t e = 0; e < count; ++e) {
    UseListOrder order;
    order.offset = static_cast<uint32_t>(r.offset());
    if (rangeSize > 1) {
      uint64_t valueIndex;
      if (!r.readIndex(
              valueIndex, rangeSize,
              [&] { return "the value index of a use-list order of " + owner.str(); }, "value"))
        return false;
      order.valueIndex = static_cast<uint32_t>(valueIndex);
      // Strict increase also rules out two orders for one value and keeps `checks` sorted for
      // findCheck. The test of `e` avoids a comparison with the last order of another owner.
      if (e > 0 && order.valueIndex <= file.useListOrders.back().valueIndex)
        return r.fail(order.offset, "the use-list orders of " + owner.str() +
                                        " are not in increasing value order");
    }
    uint64_t value = firstValue + order.valueIndex;
    auto subject = [&] { return "the use-list order of value %" + std::to_string(value); };
    uint64_t headerOffset = r.offset();
    uint64_t length;
    if (!r.readVarIntWithFlag(length, order.pairForm, [&] { return "the header of " + subject(); }))
      return false;
    // An index takes at least one byte, so this also bounds the memory that `seen` needs below.
    if (length == 0 || length > r.remaining())
      return r.fail(headerOffset, subject() + " announces " + std::to_string(length) +
                                      " indexes, but there must be between 1 and the " +
                                      std::to_string(r.remaining()) + " remaining bytes");
    order.indices = rangeOf(file.numbers.size(), length);
    // `local` counts from the region's start: value 16 in a region that starts at 10 is local 6.
    // The last two fields are set below, according to the form.
    UseCheck check{static_cast<uint32_t>(value - frame.firstValue), value, order.offset, 0, false};
    if (order.pairForm) {
      // The length counts single indexes, so 4 means two pairs.
      if (length % 2 != 0)
        return r.fail(headerOffset, subject() + " has pairs but an odd number of indexes");
      // The moved positions must be the positions they move to, in another order.
      std::vector<uint64_t> positions, indexes;
      auto usePosition = [&] { return "a use position of " + subject(); };
      auto defaultOrderIndex = [&] { return "a default-order index of " + subject(); };
      for (uint64_t p = 0; p < length / 2; ++p) {
        uint64_t position, defaultIndex;
        uint64_t positionAt = r.offset();
        if (!r.readVarInt(position, usePosition))
          return false;
        uint64_t at = r.offset();
        if (!r.readVarInt(defaultIndex, defaultOrderIndex))
          return false;
        // Leaves `indexes` sorted and without duplicates, which the comparison after the loop
        // needs.
        if (p > 0 && defaultIndex <= indexes.back())
          return r.fail(at, "the pairs of " + subject() + " are not in increasing index order");
        if (position == defaultIndex)
          return r.fail(at, "a pair of " + subject() + " does not move its use");
        positions.push_back(position);
        indexes.push_back(defaultIndex);
        if (!pushNumber(position, positionAt, usePosition) ||
            !pushNumber(defaultIndex, at, defaultOrderIndex))
          return false;
        // Keeps the highest position named. If that is 2, the value must have at least 3 uses.
        check.count = std::max({check.count, position, defaultIndex});
      }
      // The pairs (2, 0), (0, 1), (1, 2) pass, as their positions sort to 0, 1, 2. The pairs (3,
      // 0), (0, 1) fail, as 0, 3 differs from 0, 1. A repeated position fails too.
      std::sort(positions.begin(), positions.end());
      if (positions != indexes)
        return r.fail(order.offset, "the pairs of " + subject() + " do not form a permutation");
    } else {
      std::vector<bool> seen(length);
      for (uint64_t j = 0; j < length; ++j) {
        uint64_t at = r.offset();
        uint64_t position;
        if (!r.readVarInt(position, [&] { return "a use position of " + subject(); }))
          return false;
        // The range test must come first, as it guards the access to `seen`. Distinct positions
        // below the length form a permutation by themselves, so no test is needed after the loop:
        // 2, 0, 1 passes, while 2, 0, 2 fails at the third.
        if (position >= length || seen[position])
          return r.fail(at, "use position " + std::to_string(position) + " of " + subject() +
                                " is out of range or repeated (" + std::to_string(length) +
                                " uses)");
        seen[position] = true;
        file.numbers.push_back(static_cast<uint32_t>(position));
      }
      check.count = length;
      check.exact = true;
    }
    // The root's results may have uses outside the file.
    if (frame.region != kTopLevel)
      frame.checks.push_back(check);
    file.useListOrders.push_back(order);
  }
  return true;
}

// Adds the early uses to the counts, then compares. A full order of 3 positions needs exactly 3
// uses. It must run once per region, as a second run would count the early uses again.
bool IRDecoder::checkUses(Frame &frame) {
  for (uint32_t local : frame.earlyUses)
    if (UseCheck *check = frame.findCheck(local))
      ++check->uses;
  for (const UseCheck &check : frame.checks) {
    if (check.exact ? check.uses == check.count : check.uses > check.count)
      continue;
    std::string claim = check.exact ? "lists " + countOf(check.count, "use")
                                    : "moves use position " + std::to_string(check.count);
    return reader().fail(
        check.offset, "the use-list order of value %" + std::to_string(check.value) + " " + claim +
                          ", but the file holds " + countOf(check.uses, "use") + " of it");
  }
  return true;
}

} // namespace

// Every call gets a fresh decoder. With `keep`, a failure leaves the records pushed so far in
// `file`, and the child ranges of those still open are not filled in.
bool decodeIRSection(ByteReader &content, BytecodeFile &file, bool keep, IRVisitor *visitor) {
  return IRDecoder(file, keep, visitor).decode(content);
}

} // namespace quor::tool
