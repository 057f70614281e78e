#include "IRSectionDecoder.h"

#include "FramedSection.h"

#include <algorithm>
#include <utility>

namespace quor::tool {

namespace {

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

std::string hexByte(uint8_t byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'0', 'x', digits[byte >> 4], digits[byte & 15]};
}

/// An operation whose regions are being decoded, with the region and the
/// block in progress. The bottom frame stands for the top-level block.
struct Frame {
  uint64_t op = 0;
  uint64_t regionsLeft = 0;
  std::vector<uint64_t> regionIndices;
  /// The regions lie in a nested section, whose reader this frame pushed.
  bool ownsReader = false;
  /// The frames from this one up hold the regions whose values are visible.
  size_t scopeBegin = 0;
  /// The value number at which each of the regions starts.
  uint64_t firstValue = 0;

  bool inRegion = false;
  uint64_t region = kTopLevel;
  uint64_t valueCountOffset = 0;
  uint64_t valueCount = 0;
  uint64_t valuesDefined = 0;
  uint64_t blockCount = 0;
  uint64_t blocksLeft = 0;
  std::vector<uint64_t> blockIndices;

  bool inBlock = false;
  uint64_t block = 0;
  uint64_t opsLeft = 0;
  std::vector<uint64_t> opIndices;
};

/// A use-list order to compare with the uses of its value, once all operands
/// are known. Values are keyed by region and position within the region.
struct UseCheck {
  std::pair<uint64_t, uint64_t> key;
  uint64_t value;
  uint64_t offset;
  /// Full form: the use count; pair form: the highest use position, which
  /// the uses must exceed.
  uint64_t count;
  bool exact;
};

class IRDecoder {
public:
  explicit IRDecoder(BytecodeFile &file) : file(file) {}

  bool decode(ByteReader &content);

private:
  ByteReader &reader() { return readers.back(); }
  bool decodeRegionHeader(size_t frameIndex);
  bool decodeBlockHeader(size_t frameIndex);
  bool decodeOperation(size_t frameIndex);
  bool decodeUseListOrders(size_t frameIndex, uint64_t rangeSize, uint64_t firstValue,
                           IndexRange &orders, const std::string &owner);
  bool defineValues(size_t frameIndex, uint64_t count, uint64_t at, uint64_t &firstValue);
  bool resolveOperand(size_t frameIndex, uint64_t value, uint64_t at, const std::string &label);
  bool checkUses();
  IndexRange flush(std::vector<uint64_t> &items);

  BytecodeFile &file;
  std::vector<Frame> frames;
  std::vector<ByteReader> readers;
  std::vector<std::pair<uint64_t, uint64_t>> uses;
  std::vector<UseCheck> useChecks;
};

IndexRange IRDecoder::flush(std::vector<uint64_t> &items) {
  IndexRange range{file.children.size(), items.size()};
  file.children.insert(file.children.end(), items.begin(), items.end());
  items.clear();
  return range;
}

bool IRDecoder::decode(ByteReader &content) {
  readers.push_back(content);
  uint64_t start = reader().offset();
  uint64_t numOps;
  bool hasArguments;
  if (!reader().readVarIntWithFlag(numOps, hasArguments, "the top-level block header"))
    return false;
  if (numOps != 1 || hasArguments)
    return reader().fail(start, "the top-level block must hold one operation and no arguments");
  Frame top;
  top.inRegion = true;
  top.inBlock = true;
  top.opsLeft = 1;
  frames.push_back(std::move(top));

  while (!frames.empty()) {
    size_t index = frames.size() - 1;
    Frame &frame = frames.back();
    if (frame.inBlock) {
      if (frame.opsLeft > 0) {
        --frame.opsLeft;
        if (!decodeOperation(index))
          return false;
        continue;
      }
      frame.inBlock = false;
      if (frame.region != kTopLevel)
        file.blocks[frame.block].operations = flush(frame.opIndices);
      continue;
    }
    if (frame.inRegion) {
      if (frame.blocksLeft > 0) {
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
      if (frame.valuesDefined != frame.valueCount)
        return reader().fail(frame.valueCountOffset,
                             numbered("region", frame.region) + " declares " +
                                 countOf(frame.valueCount, "value") + " but defines " +
                                 std::to_string(frame.valuesDefined));
      file.regions[frame.region].blocks = flush(frame.blockIndices);
      continue;
    }
    if (frame.regionsLeft > 0) {
      --frame.regionsLeft;
      if (!decodeRegionHeader(index))
        return false;
      continue;
    }
    file.operations[frame.op].regions = flush(frame.regionIndices);
    if (frame.ownsReader) {
      if (!reader().expectEnd())
        return false;
      readers.pop_back();
    }
    frames.pop_back();
  }
  return reader().expectEnd() && checkUses();
}

bool IRDecoder::decodeRegionHeader(size_t frameIndex) {
  Frame &frame = frames[frameIndex];
  uint64_t regionIndex = file.regions.size();
  std::string label = numbered("region", regionIndex);
  RegionRecord region;
  region.offset = reader().offset();
  region.firstValue = frame.firstValue;
  uint64_t numBlocks;
  if (!reader().readCount(numBlocks, 1, "the block count of " + label))
    return false;
  if (numBlocks != 0) {
    frame.valueCountOffset = reader().offset();
    // Each value takes at least the byte of its type.
    if (!reader().readCount(region.valueCount, 1, "the value count of " + label))
      return false;
    frame.inRegion = true;
    frame.region = regionIndex;
    frame.valueCount = region.valueCount;
    frame.valuesDefined = 0;
    frame.blockCount = numBlocks;
    frame.blocksLeft = numBlocks;
  }
  frame.regionIndices.push_back(regionIndex);
  file.regions.push_back(region);
  return true;
}

bool IRDecoder::defineValues(size_t frameIndex, uint64_t count, uint64_t at, uint64_t &firstValue) {
  Frame &frame = frames[frameIndex];
  firstValue = frame.firstValue + frame.valuesDefined;
  if (frame.region == kTopLevel) {
    frame.valuesDefined += count;
    frame.valueCount = frame.valuesDefined;
    return true;
  }
  if (count > frame.valueCount - frame.valuesDefined)
    return reader().fail(at, numbered("region", frame.region) + " declares " +
                                 countOf(frame.valueCount, "value") + " but defines more");
  frame.valuesDefined += count;
  return true;
}

bool IRDecoder::decodeBlockHeader(size_t frameIndex) {
  const uint64_t version = file.version;
  uint64_t blockIndex = file.blocks.size();
  std::string label = numbered("block", blockIndex);
  BlockRecord block;
  block.offset = reader().offset();
  uint64_t numOps;
  bool hasArguments;
  if (!reader().readVarIntWithFlag(numOps, hasArguments, "the header of " + label))
    return false;
  if (numOps > reader().remaining() / kMinOperationSize)
    return reader().fail(block.offset, label + " announces " + std::to_string(numOps) +
                                           " operations, more than the remaining " +
                                           std::to_string(reader().remaining()) + " bytes of " +
                                           reader().name() + " can hold");
  if (hasArguments) {
    uint64_t countOffset = reader().offset();
    uint64_t numArguments;
    // Before version 4 every argument has a type and a location.
    if (!reader().readCount(numArguments, version >= 4 ? 1 : 2, "the argument count of " + label))
      return false;
    if (numArguments == 0)
      return reader().fail(countOffset, label + " has the arguments flag but no arguments");
    uint64_t firstValue;
    if (!defineValues(frameIndex, numArguments, countOffset, firstValue))
      return false;
    block.arguments = {file.arguments.size(), numArguments};
    for (uint64_t i = 0; i < numArguments; ++i) {
      std::string argument = numbered("argument", i) + " of " + label;
      BlockArgument arg;
      arg.value = firstValue + i;
      uint64_t at = reader().offset();
      bool hasLocation = true;
      if (version >= 4
              ? !reader().readVarIntWithFlag(arg.type, hasLocation, "the type of " + argument)
              : !reader().readVarInt(arg.type, "the type of " + argument))
        return false;
      if (!reader().checkIndex(at, arg.type, file.types.size(), "the type of " + argument, "type"))
        return false;
      if (hasLocation) {
        uint64_t location;
        if (!reader().readIndex(location, file.attributes.size(), "the location of " + argument,
                                "attribute"))
          return false;
        arg.location = location;
      }
      file.arguments.push_back(arg);
    }
    if (version >= 3) {
      uint64_t at = reader().offset();
      uint8_t flag;
      if (!reader().readByte(flag, "the use-list byte of " + label))
        return false;
      if (flag == UseListOrdersPresent) {
        if (!decodeUseListOrders(frameIndex, numArguments, firstValue, block.useListOrders,
                                 "the arguments of " + label))
          return false;
      } else if (flag != 0) {
        return reader().fail(at, "the use-list byte of " + label + " is " + hexByte(flag) +
                                     ", expected 0x00 or 0x20");
      }
    }
  }
  Frame &frame = frames[frameIndex];
  frame.inBlock = true;
  frame.block = blockIndex;
  frame.opsLeft = numOps;
  frame.blockIndices.push_back(blockIndex);
  file.blocks.push_back(block);
  return true;
}

bool IRDecoder::resolveOperand(size_t frameIndex, uint64_t value, uint64_t at,
                               const std::string &label) {
  // The visible regions hold consecutive value ranges, innermost last.
  auto begin = frames.begin() + static_cast<ptrdiff_t>(frames[frameIndex].scopeBegin);
  auto end = frames.begin() + static_cast<ptrdiff_t>(frameIndex) + 1;
  auto it = std::upper_bound(begin, end, value, [](uint64_t number, const Frame &frame) {
    return number < frame.firstValue;
  });
  if (it == begin || value - (it - 1)->firstValue >= (it - 1)->valueCount)
    return reader().fail(at, "an operand of " + label + " refers to value %" +
                                 std::to_string(value) + ", which is not defined in its scope");
  const Frame &scope = *(it - 1);
  if (scope.region != kTopLevel)
    uses.emplace_back(scope.region, value - scope.firstValue);
  return true;
}

bool IRDecoder::decodeOperation(size_t frameIndex) {
  const uint64_t version = file.version;
  uint64_t opIndex = file.operations.size();
  std::string label = numbered("operation", opIndex);
  frames[frameIndex].opIndices.push_back(opIndex);
  const bool isRoot = frames[frameIndex].region == kTopLevel;
  ByteReader &r = reader();

  OperationRecord op;
  op.offset = r.offset();
  if (!r.readIndex(op.name, file.operationNames.size(), "the name of " + label, "operation name"))
    return false;
  uint64_t maskOffset = r.offset();
  if (!r.readByte(op.fieldMask, "the field mask of " + label))
    return false;
  const uint8_t mask = op.fieldMask;
  if (mask & ReservedField)
    return r.fail(maskOffset, "the field mask " + hexByte(mask) + " of " + label +
                                  " sets the reserved bit 0x80");
  if ((mask & PropertiesPresent) && version < 5)
    return r.fail(maskOffset,
                  "the field mask of " + label + " announces properties, which need version 5");
  if ((mask & UseListOrdersPresent) && version < 3)
    return r.fail(maskOffset, "the field mask of " + label +
                                  " announces use-list orders, which need version 3");
  if (!r.readIndex(op.location, file.attributes.size(), "the location of " + label, "attribute"))
    return false;
  uint64_t index;
  if (mask & AttributesPresent) {
    if (!r.readIndex(index, file.attributes.size(), "the attribute dictionary of " + label,
                     "attribute"))
      return false;
    op.attributes = index;
  }
  if (mask & PropertiesPresent) {
    if (!r.readIndex(index, file.properties.size(), "the properties of " + label,
                     "properties blob"))
      return false;
    op.properties = index;
  }

  // Reads a count whose flag promises at least one entry.
  auto readList = [&](uint64_t &count, std::string_view what) {
    uint64_t at = r.offset();
    if (!r.readCount(count, 1, "the " + std::string(what) + " count of " + label))
      return false;
    if (count == 0)
      return r.fail(at, label + " has the " + std::string(what) + "s flag but no " +
                            std::string(what) + "s");
    return true;
  };
  uint64_t numResults = 0;
  if (mask & ResultsPresent) {
    uint64_t at = r.offset();
    if (!readList(numResults, "result"))
      return false;
    op.resultTypes = {file.numbers.size(), numResults};
    for (uint64_t i = 0; i < numResults; ++i) {
      if (!r.readIndex(index, file.types.size(), "a result type of " + label, "type"))
        return false;
      file.numbers.push_back(index);
    }
    if (!defineValues(frameIndex, numResults, at, op.firstResultValue))
      return false;
  }
  if (mask & OperandsPresent) {
    uint64_t count;
    if (!readList(count, "operand"))
      return false;
    op.operands = {file.numbers.size(), count};
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = r.offset();
      if (!r.readVarInt(index, "an operand of " + label))
        return false;
      // The root's operands are defined outside the file.
      if (!isRoot && !resolveOperand(frameIndex, index, at, label))
        return false;
      file.numbers.push_back(index);
    }
  }
  if (mask & SuccessorsPresent) {
    uint64_t count;
    if (!readList(count, "successor"))
      return false;
    op.successors = {file.numbers.size(), count};
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = r.offset();
      if (!r.readVarInt(index, "a successor of " + label))
        return false;
      if (!isRoot && !r.checkIndex(at, index, frames[frameIndex].blockCount,
                                   "a successor of " + label, "block"))
        return false;
      file.numbers.push_back(index);
    }
  }
  if (mask & UseListOrdersPresent) {
    if (numResults == 0)
      return r.fail(maskOffset, label + " has use-list orders but no results");
    if (!decodeUseListOrders(frameIndex, numResults, op.firstResultValue, op.useListOrders,
                             "the results of " + label))
      return false;
  }
  if (!(mask & RegionsPresent)) {
    file.operations.push_back(op);
    return true;
  }

  uint64_t at = r.offset();
  uint64_t numRegions;
  if (!r.readVarIntWithFlag(numRegions, op.isolated, "the region count of " + label))
    return false;
  if (numRegions == 0)
    return r.fail(at, label + " has the regions flag but no regions");
  if (numRegions > r.remaining())
    return r.fail(at, "the region count " + std::to_string(numRegions) + " of " + label +
                          " exceeds what the " + std::to_string(r.remaining()) +
                          " remaining bytes of " + r.name() + " can hold");
  Frame child;
  child.op = opIndex;
  child.regionsLeft = numRegions;
  // The regions of an isolated operation see only their own values, which
  // start again at 0; others continue after the values of the enclosing region.
  const Frame &parent = frames[frameIndex];
  child.scopeBegin = op.isolated ? frames.size() : parent.scopeBegin;
  child.firstValue = op.isolated ? 0 : parent.firstValue + parent.valueCount;
  std::optional<FramedSection> section;
  if (op.isolated && version >= 2) {
    section = readFramedSection(r);
    if (!section)
      return false;
    if (section->info.id != static_cast<unsigned>(SectionId::IRBody))
      return r.fail(section->info.headerOffset, "expected the nested IR section (ID 4) of " +
                                                    label + ", found section ID " +
                                                    std::to_string(section->info.id));
    op.regionsInSection = true;
    child.ownsReader = true;
  }
  file.operations.push_back(op);
  if (section)
    readers.push_back(std::move(section->content));
  frames.push_back(std::move(child));
  return true;
}

bool IRDecoder::decodeUseListOrders(size_t frameIndex, uint64_t rangeSize, uint64_t firstValue,
                                    IndexRange &orders, const std::string &owner) {
  ByteReader &r = reader();
  const Frame &frame = frames[frameIndex];
  uint64_t count = 1;
  if (rangeSize > 1) {
    uint64_t at = r.offset();
    // An entry takes at least its value index and its header.
    if (!r.readCount(count, 2, "the use-list order count of " + owner))
      return false;
    if (count == 0 || count > rangeSize)
      return r.fail(at, "the use-list order count " + std::to_string(count) + " of " + owner +
                            " is not between 1 and " + std::to_string(rangeSize));
  }
  orders = {file.useListOrders.size(), count};
  for (uint64_t e = 0; e < count; ++e) {
    UseListOrder order;
    order.offset = r.offset();
    if (rangeSize > 1) {
      if (!r.readIndex(order.valueIndex, rangeSize,
                       "the value index of a use-list order of " + owner, "value"))
        return false;
      if (e > 0 && order.valueIndex <= file.useListOrders.back().valueIndex)
        return r.fail(order.offset,
                      "the use-list orders of " + owner + " are not in increasing value order");
    }
    uint64_t value = firstValue + order.valueIndex;
    std::string subject = "the use-list order of value %" + std::to_string(value);
    uint64_t headerOffset = r.offset();
    uint64_t length;
    if (!r.readVarIntWithFlag(length, order.pairForm, "the header of " + subject))
      return false;
    if (length == 0 || length > r.remaining())
      return r.fail(headerOffset, subject + " announces " + std::to_string(length) +
                                      " indexes, but there must be between 1 and the " +
                                      std::to_string(r.remaining()) + " remaining bytes");
    order.indices = {file.numbers.size(), length};
    UseCheck check{{frame.region, value - frame.firstValue}, value, order.offset, 0, false};
    if (order.pairForm) {
      if (length % 2 != 0)
        return r.fail(headerOffset, subject + " has pairs but an odd number of indexes");
      // The moved positions must be the positions they move to, in another order.
      std::vector<uint64_t> positions, indexes;
      for (uint64_t p = 0; p < length / 2; ++p) {
        uint64_t position, defaultIndex;
        if (!r.readVarInt(position, "a use position of " + subject))
          return false;
        uint64_t at = r.offset();
        if (!r.readVarInt(defaultIndex, "a default-order index of " + subject))
          return false;
        if (p > 0 && defaultIndex <= indexes.back())
          return r.fail(at, "the pairs of " + subject + " are not in increasing index order");
        if (position == defaultIndex)
          return r.fail(at, "a pair of " + subject + " does not move its use");
        positions.push_back(position);
        indexes.push_back(defaultIndex);
        file.numbers.push_back(position);
        file.numbers.push_back(defaultIndex);
        check.count = std::max({check.count, position, defaultIndex});
      }
      std::sort(positions.begin(), positions.end());
      if (positions != indexes)
        return r.fail(order.offset, "the pairs of " + subject + " do not form a permutation");
    } else {
      std::vector<bool> seen(length);
      for (uint64_t j = 0; j < length; ++j) {
        uint64_t at = r.offset();
        uint64_t position;
        if (!r.readVarInt(position, "a use position of " + subject))
          return false;
        if (position >= length || seen[position])
          return r.fail(at, "use position " + std::to_string(position) + " of " + subject +
                                " is out of range or repeated (" + std::to_string(length) +
                                " uses)");
        seen[position] = true;
        file.numbers.push_back(position);
      }
      check.count = length;
      check.exact = true;
    }
    // The root's results may have uses outside the file.
    if (frame.region != kTopLevel)
      useChecks.push_back(check);
    file.useListOrders.push_back(order);
  }
  return true;
}

bool IRDecoder::checkUses() {
  std::sort(uses.begin(), uses.end());
  for (const UseCheck &check : useChecks) {
    auto [first, last] = std::equal_range(uses.begin(), uses.end(), check.key);
    uint64_t actual = static_cast<uint64_t>(last - first);
    if (check.exact ? actual == check.count : actual > check.count)
      continue;
    std::string claim = check.exact ? "lists " + countOf(check.count, "use")
                                    : "moves use position " + std::to_string(check.count);
    return reader().fail(check.offset,
                         "the use-list order of value %" + std::to_string(check.value) + " " +
                             claim + ", but the file holds " + countOf(actual, "use") + " of it");
  }
  return true;
}

} // namespace

bool decodeIRSection(ByteReader &content, BytecodeFile &file) {
  return IRDecoder(file).decode(content);
}

} // namespace quor::tool
