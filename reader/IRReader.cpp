/*
 * Builds the operations of a file from its IR section, using the tables that FileState has filled.
 * readRoot starts a whole pass and readBody a pass over one body that was put off; both hand over
 * to run, which works through a stack of frames, one for each operation whose regions are being
 * read, instead of recursing. Values and blocks live in the shared stacks slots and blocks, which
 * grow as regions open and shrink as they close. A use of a value not yet read gets a placeholder,
 * and use-list orders are applied at the end of the pass.
 */
#include "reader/IRReader.h"

#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Location.h"
#include "quor/IR/OpTraits.h"
#include "reader/EntryReader.h"
#include "reader/FileState.h"
#include "reader/SectionFrame.h"

#include <string>

using namespace quor;
using namespace quor::bytecode::reader;
using quor::bytes::countOf;

namespace {
/// The bits of an operation's field mask.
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

/// Name, field mask and location.
constexpr uint64_t kMinOperationSize = 3;

// Splits the byte into its two hex digits: for 47 the shift gives 2 and the low bits give 15, so
// the text is 0x2F.
std::string hexByte(uint8_t byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'0', 'x', digits[byte >> 4], digits[byte & 15]};
}

std::string describe(OperationName name) { return "operation '" + name.getStringRef().str() + "'"; }
} // namespace

LazyBodySink::~LazyBodySink() = default;

/// A value that uses refer to until their value is read: a result of no
/// operation, without a type.
struct IRReader::Placeholder : public detail::OpResultImpl {
  Placeholder() : OpResultImpl(Type(), 0, nullptr) {}
};

IRReader::IRReader(FileState &file, LazyBodySink *lazySink)
    : file(file), lazySink(lazySink), emptyDictionary(DictionaryAttr::get(file.context)) {}

// The IR that used the placeholders is complete or destroyed by now.
IRReader::~IRReader() = default;

bool IRReader::fail(uint64_t offset, std::string message) {
  return file.fail(offset, std::move(message));
}

// Reads the one top-level operation, which no frame holds, then lets run read its regions. The
// caller gets the root only if the whole section was used up and the use-list orders could be
// applied.
Operation *IRReader::readRoot() {
  readers.push_back(file.irSection.open(sectionLabel(SectionId::IRBody), file.error));
  uint64_t start = reader().offset();
  uint64_t numOps;
  bool hasArguments;
  if (!reader().readVarIntWithFlag(numOps, hasArguments, "the top-level block header"))
    return nullptr;
  if (numOps != 1 || hasArguments) {
    fail(start, "the top-level block must hold one operation and no arguments");
    return nullptr;
  }
  // The order matters: readOperation pushes a frame only if the root has regions to read, run
  // drains the frames, and the use-list orders come last because they need every use of the pass
  // in place.
  if (readOperation() && run() && reader().expectEnd() && finishPass())
    return root;
  // readOperation sets root as soon as it creates the operation, so a later failure must destroy
  // it with all it holds.
  if (root)
    root->erase();
  return nullptr;
}

// Reads a body that readOperation gave to the lazy sink. Such a body belongs to an isolated
// operation, so its values number from 0 and the pass needs no slots from outside. The operation
// existed before the pass, so a failure empties its regions but leaves the operation itself.
LogicalResult IRReader::readBody(Operation *op, const FileSpan &body) {
  readers.push_back(
      body.open(sectionLabel(SectionId::IRBody) + " of " + describe(op->getName()), file.error));
  Frame frame;
  frame.op = op;
  frames.push_back(frame);
  if (run() && reader().expectEnd() && finishPass())
    return success();
  clearRegions(op);
  return failure();
}

// Moves the blocks of each region into a local region that dies with the iteration; the operation
// keeps its number of regions, all empty.
void IRReader::clearRegions(Operation *op) {
  for (Region &region : op->getRegions()) {
    Region discarded;
    discarded.takeBody(region);
  }
}

bool IRReader::finishPass() { return useListOrders.apply(file); }

// Each turn takes one step for the innermost frame: the next operation of the open block, else the
// next block of the open region, else the close of that region, else the next region, and at last
// the pop. An operation with regions pushes a frame of its own, so its regions are read before the
// operation that follows it.
bool IRReader::run() {
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.opsLeft) {
      // Counted before the call, because readOperation may push a child frame, and this one is
      // then no longer the back.
      --frame.opsLeft;
      if (!readOperation())
        return false;
      continue;
    }
    if (frame.inRegion) {
      if (frame.nextBlock != frame.numBlocks) {
        if (!readBlockHeader(frame))
          return false;
        continue;
      }
      if (!closeRegion(frame))
        return false;
      continue;
    }
    if (frame.nextRegion != frame.op->getNumRegions()) {
      if (!openRegion(frame))
        return false;
      continue;
    }
    // This frame has a nested section to itself, which must be used up exactly before the
    // enclosing reader goes on behind it.
    if (frame.ownsReader) {
      if (!reader().expectEnd())
        return false;
      readers.pop_back();
    }
    frames.pop_back();
  }
  return true;
}

// Sets up slots and blocks for the next region of the frame. A region without blocks has no value
// count and leaves inRegion unset, so run goes straight on to the next region.
bool IRReader::openRegion(Frame &frame) {
  Region &region = frame.op->getRegion(frame.nextRegion++);
  bytes::ByteReader &r = reader();
  uint64_t start = r.offset();
  uint64_t numBlocks;
  if (!r.readCount(numBlocks, 1, "the block count of a region"))
    return false;
  if (numBlocks == 0)
    return true;
  frame.valueCountOffset = r.offset();
  uint64_t numValues;
  if (!r.readCount(numValues, 1, "the value count of a region"))
    return false;
  // Every block and every value still to come takes a byte of its own, so
  // no file makes the reader allocate far ahead of its bytes.
  uint64_t remaining = readers.front().endOffset() - r.offset();
  // Tests outstanding first so that the subtraction cannot wrap. With 25 bytes left and 10
  // announced before, a region of 4 blocks and 12 values is refused, since 16 exceeds 15; with 11
  // values it fits.
  if (outstanding > remaining || numBlocks + numValues > remaining - outstanding)
    return fail(
        start,
        "a region of " + describe(frame.op->getName()) + " announces " +
            countOf(numBlocks, "block") + " and " + countOf(numValues, "value") +
            ", more than the " + countOf(remaining, "remaining byte") + " can hold" +
            (outstanding ? " with the " + std::to_string(outstanding) + " announced before" : ""));
  outstanding += numBlocks + numValues;
  frame.inRegion = true;
  // The region takes numValues slots from here on, all empty. They exist before their values do,
  // so that an operand can name a value defined further down.
  frame.valueBase = slots.size();
  frame.numValues = numValues;
  frame.definedValues = 0;
  slots.resize(slots.size() + numValues);
  frame.blockBase = blocks.size();
  frame.numBlocks = numBlocks;
  frame.nextBlock = 0;
  // All blocks are created at once, because a successor may name a block whose header comes later.
  // The region owns them; the blocks stack only points to them.
  for (uint64_t i = 0; i != numBlocks; ++i) {
    Block *block = new Block();
    region.push_back(block);
    blocks.push_back(block);
  }
  return true;
}

// Equal counts mean that each declared slot got its value, so no placeholder of this region is
// still in use when its slots go.
bool IRReader::closeRegion(Frame &frame) {
  if (frame.definedValues != frame.numValues)
    return fail(frame.valueCountOffset, "a region of " + describe(frame.op->getName()) +
                                            " declares " + countOf(frame.numValues, "value") +
                                            " but defines " + std::to_string(frame.definedValues));
  // Later operands can no longer name the values of this region, and a sibling region takes the
  // same numbers again.
  slots.resize(frame.valueBase);
  blocks.resize(frame.blockBase);
  frame.inRegion = false;
  frame.block = nullptr;
  return true;
}

bool IRReader::failValueCount(const Frame &frame, uint64_t at) {
  return fail(at, "a region of " + describe(frame.op->getName()) + " declares " +
                      countOf(frame.numValues, "value") + " but defines more");
}

// Reads the header of the next block and adds its arguments; its operations are left to run, which
// counts down opsLeft.
bool IRReader::readBlockHeader(Frame &frame) {
  bytes::ByteReader &r = reader();
  const int64_t version = file.version;
  Block *block = blocks[frame.blockBase + frame.nextBlock++];
  // openRegion counted this block as still to come, and its header is being read now.
  --outstanding;
  uint64_t start = r.offset();
  uint64_t numOps;
  bool hasArguments;
  if (!r.readVarIntWithFlag(numOps, hasArguments, "a block header"))
    return false;
  // Dividing the bytes avoids the overflow that multiplying the count could cause: 10 remaining
  // bytes hold at most 3 operations.
  if (numOps > r.remaining() / kMinOperationSize)
    return fail(start, "a block announces " + std::to_string(numOps) +
                           " operations, more than the remaining " + std::to_string(r.remaining()) +
                           " bytes of " + r.name() + " can hold");
  if (hasArguments) {
    uint64_t countOffset = r.offset();
    uint64_t numArguments;
    // Before version 4 every argument has a type and a location.
    if (!r.readCount(numArguments, version >= FileState::kOperationCountVersion ? 1 : 2,
                     "the argument count of a block"))
      return false;
    if (numArguments == 0)
      return fail(countOffset, "a block has the arguments flag but no arguments");
    // The arguments follow the values that the region has defined so far: with valueBase 6 and two
    // values defined, they start in slot 8.
    size_t firstSlot = frame.valueBase + frame.definedValues;
    if (!reserveValues(&frame, numArguments, countOffset))
      return false;
    const uint64_t numTypes = file.attrTypes.size(EntryKind::Type);
    const uint64_t numAttributes = file.attrTypes.size(EntryKind::Attribute);
    for (uint64_t i = 0; i < numArguments; ++i) {
      uint64_t at = r.offset();
      uint64_t typeIndex;
      bool hasLocation = true;
      // From version 4 a flag stored with the type index tells whether a location follows; without
      // one the argument keeps the unknown location. Older files store a location for each
      // argument.
      if (version >= FileState::kOperationCountVersion
              ? !r.readVarIntWithFlag(typeIndex, hasLocation, "the type of a block argument")
              : !r.readVarInt(typeIndex, "the type of a block argument"))
        return false;
      if (!r.checkIndex(at, typeIndex, numTypes, "the type of a block argument", "type"))
        return false;
      Type type = file.attrTypes.getType(typeIndex);
      if (!type)
        return false;
      Location loc = UnknownLoc::get(file.context);
      if (hasLocation) {
        uint64_t locOffset = r.offset();
        uint64_t locIndex;
        if (!r.readIndex(locIndex, numAttributes, "the location of a block argument", "attribute"))
          return false;
        Attribute attr = file.attrTypes.getAttribute(locIndex);
        if (!attr)
          return false;
        auto locAttr = attr.dyn_cast<LocationAttr>();
        if (!locAttr)
          return fail(locOffset, "the location of a block argument is attribute #" +
                                     std::to_string(locIndex) + ", which is not a location");
        loc = locAttr;
      }
      defineSlot(firstSlot + i, block->addArgument(type, loc));
    }
    if (version >= FileState::kUseListOrdersVersion) {
      uint64_t at = r.offset();
      uint8_t flag;
      if (!r.readByte(flag, "the use-list byte of a block"))
        return false;
      // The byte reuses the bit of the operation field mask, and no other bit may be set.
      if (flag == UseListOrdersPresent) {
        if (!useListOrders.read(r, numArguments))
          return false;
        useListOrders.bind(block->getArguments());
      } else if (flag != 0) {
        return fail(at,
                    "the use-list byte of a block is " + hexByte(flag) + ", expected 0x00 or 0x20");
      }
    }
  }
  // Set once the header is complete: readOperation appends to this block until opsLeft reaches 0.
  frame.block = block;
  frame.opsLeft = numOps;
  return true;
}

// Turns a value number into a slot of the current scope and gives the value there, or a
// placeholder if it is not defined yet. Numbers count from scopeBase, and slots below visibleBase
// are hidden: with scopeBase 5, visibleBase 7 and 9 slots, numbers 0 and 1 are refused, 2 and 3
// are slots 7 and 8, and 4 is out of range.
bool IRReader::readOtherValue(uint64_t number, const Frame *frame, uint64_t at, Value &result) {
  size_t scopeBase = frame ? frame->scopeBase : 0;
  // Compared with the size of the scope before scopeBase is added, so a huge number cannot wrap
  // around into a valid slot.
  if (number >= slots.size() - scopeBase)
    return fail(at, "an operand refers to value %" + std::to_string(number) +
                        ", which is not defined in its scope");
  if (frame && scopeBase + number < frame->visibleBase)
    return fail(at, "an operand inside " + describe(frame->hidingOp->getName()) +
                        ", which is isolated from above, refers to value %" +
                        std::to_string(number) + ", which is defined outside it");
  Value &slot = slots[scopeBase + number];
  // The placeholder goes into the slot itself, so further uses of the same number share it and one
  // call to replacePlaceholder redirects them all.
  if (!slot) {
    Placeholder *placeholder;
    if (freePlaceholders.empty()) {
      placeholders.push_back(std::make_unique<Placeholder>());
      placeholder = placeholders.back().get();
    } else {
      placeholder = freePlaceholders.back();
      freePlaceholders.pop_back();
    }
    slot = Value(placeholder);
  }
  result = slot;
  return true;
}

void IRReader::replacePlaceholder(Value placeholder, Value value) {
  // Its uses are in default order, and moving them from the back to the
  // front of the new list keeps that order.
  SmallVector<OpOperand *, 8> uses;
  // Collected first, since set takes a use out of the list that this loop walks.
  for (OpOperand &use : placeholder.getUses())
    uses.push_back(&use);
  for (auto it = uses.rbegin(), e = uses.rend(); it != e; ++it)
    (*it)->set(value);
  // No use is left, so the placeholder can stand for another value; the placeholders list still
  // owns it.
  freePlaceholders.push_back(static_cast<Placeholder *>(placeholder.getImpl()));
}

// Reads the fields in file order and creates the operation once all that its creation needs is
// known. A failure before that leaves no operation behind; after it, the operation hangs in its
// block or is the root, so the cleanup in readRoot or readBody destroys it. Regions are not read
// here: a frame is pushed for run, or the body goes to the lazy sink.
bool IRReader::readOperation() {
  // Null for the root operation, which has no enclosing region.
  Frame *frame = frames.empty() ? nullptr : &frames.back();
  bytes::ByteReader &r = reader();
  const int64_t version = file.version;
  const uint64_t numAttributes = file.attrTypes.size(EntryKind::Attribute);

  uint64_t nameIndex;
  if (!r.readIndex(nameIndex, file.dialects.getNumOperationNames(), "the name of an operation",
                   "operation name"))
    return false;
  OperationName name = file.dialects.getOperationName(nameIndex, file.context);
  // Tells whether the writer had the operation registered, which may differ from whether this
  // context does; readProperties needs both facts.
  bool writtenRegistered = file.dialects.getOperationNameEntry(nameIndex).writtenRegistered;
  uint64_t maskOffset = r.offset();
  uint8_t mask;
  if (!r.readByte(mask, "the field mask of an operation"))
    return false;
  if (mask & ReservedField)
    return fail(maskOffset, "the field mask " + hexByte(mask) + " of " + describe(name) +
                                " sets the reserved bit 0x80");
  if ((mask & PropertiesPresent) && version < FileState::kPropertiesVersion)
    return fail(maskOffset, "the field mask of " + describe(name) +
                                " announces properties, which need version 5");
  if ((mask & UseListOrdersPresent) && version < FileState::kUseListOrdersVersion)
    return fail(maskOffset, "the field mask of " + describe(name) +
                                " announces use-list orders, which need version 3");

  uint64_t at = r.offset();
  uint64_t index;
  if (!r.readIndex(index, numAttributes, "the location of an operation", "attribute"))
    return false;
  Attribute locAttr = file.attrTypes.getAttribute(index);
  if (!locAttr)
    return false;
  auto loc = locAttr.dyn_cast<LocationAttr>();
  if (!loc)
    return fail(at, "the location of " + describe(name) + " is attribute #" +
                        std::to_string(index) + ", which is not a location");

  DictionaryAttr attrs;
  if (mask & AttributesPresent) {
    at = r.offset();
    if (!r.readIndex(index, numAttributes, "the attribute dictionary of an operation", "attribute"))
      return false;
    Attribute attr = file.attrTypes.getAttribute(index);
    if (!attr)
      return false;
    attrs = attr.dyn_cast<DictionaryAttr>();
    if (!attrs)
      return fail(at, "the attribute dictionary of " + describe(name) + " is attribute #" +
                          std::to_string(index) + ", which is not a dictionary");
  }
  uint64_t propertiesIndex = 0;
  // Only the index is read here. The blob is decoded after the operation exists, since its
  // properties are read into it, and the offset is kept for errors found then.
  uint64_t propertiesOffset = r.offset();
  if ((mask & PropertiesPresent) &&
      !r.readIndex(propertiesIndex, file.properties.size(), "the properties of an operation",
                   "properties blob"))
    return false;

  // A count whose flag promises at least one entry; `field` names the
  // count, `noun` its entries.
  auto readList = [&](uint64_t &count, const bytes::FieldName &field, const char *noun) {
    uint64_t countOffset = r.offset();
    if (!r.readCount(count, 1, field))
      return false;
    return count != 0 || failEmptyList(countOffset, name, noun);
  };

  // The lists for types, operands and successors are members and still hold the entries of the
  // previous operation until cleared.
  resultTypes.clear();
  uint64_t numResults = 0;
  if (mask & ResultsPresent) {
    at = r.offset();
    if (!readList(numResults, "the result count of an operation", "result"))
      return false;
    const uint64_t numTypes = file.attrTypes.size(EntryKind::Type);
    for (uint64_t i = 0; i < numResults; ++i) {
      if (!r.readIndex(index, numTypes, "a result type of an operation", "type"))
        return false;
      Type type = file.attrTypes.getType(index);
      if (!type)
        return false;
      resultTypes.push_back(type);
    }
  }
  // The results are values of the enclosing region before the operands are
  // read, since an operation may use its own results.
  size_t firstResultSlot = frame ? frame->valueBase + frame->definedValues : slots.size();
  // The variable at still holds the offset of the result count, since numResults is nonzero only
  // after the branch above.
  if (numResults && !reserveValues(frame, numResults, at))
    return false;

  operands.clear();
  if (mask & OperandsPresent) {
    uint64_t count;
    if (!readList(count, "the operand count of an operation", "operand"))
      return false;
    for (uint64_t i = 0; i < count; ++i) {
      at = r.offset();
      uint64_t number;
      Value value;
      if (!r.readVarInt(number, "an operand of an operation") ||
          !readValue(number, frame, at, value))
        return false;
      operands.push_back(value);
    }
  }

  successors.clear();
  if (mask & SuccessorsPresent) {
    if (!frame)
      return fail(maskOffset, "the root operation has successors, but no region holds it");
    uint64_t count;
    if (!readList(count, "the successor count of an operation", "successor"))
      return false;
    for (uint64_t i = 0; i < count; ++i) {
      if (!r.readIndex(index, frame->numBlocks, "a successor of an operation", "block"))
        return false;
      // Successors are numbered within the enclosing region: with blockBase 3, successor 1 is
      // entry 4 of blocks. openRegion has created that block even if its header is still to come.
      successors.push_back(blocks[frame->blockBase + index]);
    }
  }

  // The orders stand before the region count in the file, but the results do not exist yet, so
  // they are bound after the operation is created.
  if (mask & UseListOrdersPresent) {
    if (numResults == 0)
      return fail(maskOffset, describe(name) + " has use-list orders but no results");
    if (!useListOrders.read(r, numResults))
      return false;
  }

  uint64_t numRegions = 0;
  bool isolated = false;
  if (mask & RegionsPresent) {
    at = r.offset();
    if (!r.readVarIntWithFlag(numRegions, isolated, "the region count of an operation"))
      return false;
    if (numRegions == 0)
      return fail(at, describe(name) + " has the regions flag but no regions");
    // Every region takes at least its block count.
    if (numRegions > r.remaining())
      return fail(at, "the region count " + std::to_string(numRegions) + " of " + describe(name) +
                          " exceeds what the " + std::to_string(r.remaining()) +
                          " remaining bytes of " + r.name() + " can hold");
  }

  // Below version 5 the dictionary holds the inherent attributes of an
  // operation with properties too; they go back into its properties.
  bool splitsInherent = version < FileState::kPropertiesVersion && name.isRegistered() &&
                        name.getPropertiesStorageSize() != 0;
  // An operation without attributes gets the empty dictionary, uniqued once
  // per read rather than once per operation.
  DictionaryAttr initialAttrs = attrs && !splitsInherent ? attrs : emptyDictionary;
  // Where the dictionary must be split, the operation starts with the empty one, and
  // splitInherentAttributes sets what remains.
  Operation *op = Operation::create(loc, name, resultTypes, operands, initialAttrs, Attribute(),
                                    successors, static_cast<unsigned>(numRegions));
  // Attached at once, so that the cleanup after a later failure reaches the operation.
  if (frame)
    frame->block->push_back(op);
  else
    root = op;
  // Gives the reserved slots their values, in place of any placeholder that earlier uses or the
  // operation's own operands put there.
  for (uint64_t i = 0; i != numResults; ++i)
    defineSlot(firstResultSlot + i, op->getResult(static_cast<unsigned>(i)));
  if (mask & UseListOrdersPresent)
    useListOrders.bind(op->getResults());
  if (splitsInherent && attrs)
    splitInherentAttributes(op, attrs);
  if ((mask & PropertiesPresent) &&
      !readProperties(op, propertiesIndex, writtenRegistered, propertiesOffset))
    return false;
  if (!numRegions)
    return true;

  Frame child;
  child.op = op;
  // The regions of an isolated operation number their values from 0.
  child.scopeBase = isolated ? slots.size() : (frame ? frame->scopeBase : 0);
  // The flag in the file restarts the numbering, while the trait alone keeps the outer numbering
  // but still hides the outer values. With 12 slots in use, the flag makes number 0 slot 12; with
  // the trait alone and scopeBase 0, numbers below 12 are refused.
  if (isolated || name.hasTrait<OpTrait::IsIsolatedFromAbove>()) {
    child.visibleBase = slots.size();
    child.hidingOp = op;
  } else if (frame) {
    child.visibleBase = frame->visibleBase;
    child.hidingOp = frame->hidingOp;
  }
  // Before version 2 the body of an isolated operation lies inline and is read with the current
  // reader.
  if (isolated && version >= FileState::kNestedSectionsVersion) {
    auto owner = [name] { return "of " + describe(name); };
    // The root is read in place even with a sink, so the sink only gets operations inside it. The
    // current reader goes on behind the section, while the regions stay empty until readBody fills
    // them.
    if (lazySink && frame) {
      std::optional<FileSpan> body = readSectionContent(r, SectionId::IRBody, owner);
      if (!body)
        return false;
      lazySink->addLazyBody(op, *body);
      return true;
    }
    std::optional<bytes::ByteReader> body = readSectionFrame(r, SectionId::IRBody, owner);
    if (!body)
      return false;
    // Pushing the reader and setting ownsReader go together: run then checks that the section is
    // used up and pops the reader with the frame.
    readers.push_back(std::move(*body));
    child.ownsReader = true;
  }
  frames.push_back(child);
  return true;
}

// The noun is passed in the singular and gets its plural here, so result gives the results flag.
bool IRReader::failEmptyList(uint64_t offset, OperationName name, const char *noun) {
  return fail(offset, describe(name) + " has the " + noun + "s flag but no " + noun + "s");
}

// Divides the dictionary of an older file into properties and discardable attributes by trying the
// entries on the operation itself.
void IRReader::splitInherentAttributes(Operation *op, DictionaryAttr attrs) {
  const OperationDefinition *definition = op->getName().getDefinition();
  // Without both hooks the entries cannot be moved and then checked, so the dictionary stays
  // whole.
  if (!definition->populateInherentAttrs || !definition->setPropertiesFromAttr) {
    op->setAttrs(attrs);
    return;
  }
  // The properties take every entry that they accept; the entries that they
  // then do not show as inherent attributes stay in the dictionary.
  QuorContext *context = op->getContext();
  NamedAttrList accepted;
  // Each entry is tried together with those accepted before it. If b is refused among a, b and c,
  // the tries are a, then a with b, then a with c.
  for (const NamedAttribute &entry : attrs) {
    accepted.append(entry);
    if (failed(op->setPropertiesFromAttribute(accepted.getDictionary(context))))
      accepted.erase(entry.getName().getValue());
  }
  // The last try may have been a refused one, so the accepted set is applied once more.
  if (!accepted.empty())
    (void)op->setPropertiesFromAttribute(accepted.getDictionary(context));
  // Asking the operation what it now holds catches an entry that was accepted but ignored, which
  // would otherwise be lost.
  NamedAttrList inherent;
  definition->populateInherentAttrs(op, inherent);
  NamedAttrList discardable;
  for (const NamedAttribute &entry : attrs)
    if (!inherent.get(entry.getName().getValue()))
      discardable.append(entry);
  op->setAttrs(discardable.getDictionary(context));
}

// Decodes the blob in one of two forms. If both the writer and this context have the operation
// registered, its bytecode interface reads the blob. If the writer had not, the blob holds one
// attribute, which is converted when the operation is registered here and handed over as it is
// otherwise. Errors about the operation point to its field in the IR, those about the content into
// the blob.
bool IRReader::readProperties(Operation *op, uint64_t index, bool writtenRegistered, uint64_t at) {
  std::string label = describe(op->getName());
  if (!op->getPropertiesStorageSize())
    return fail(at, label + " has no properties, but the file gives it some");
  const FileSpan &blob = file.properties[index];
  bytes::ByteReader bytes = blob.open("its properties", file.error);
  EntryReader reader(file, bytes);
  // Makes a message for a reader that failed silently, and otherwise puts the operation's name in
  // front of the recorded one.
  auto failRead = [&](const std::string &message) {
    if (!file.hasFailed())
      return fail(blob.offset, "the properties of " + label + " " + message);
    file.error->message = "the properties of " + label + ": " + file.error->message;
    return false;
  };

  if (op->isRegistered() && writtenRegistered) {
    BytecodeOpInterface interface = BytecodeOpInterface::getInterfaceFor(op);
    if (!interface)
      return fail(at, label + " has properties, but no bytecode interface to read them");
    if (failed(interface.readProperties(reader)))
      return failRead("could not be read");
  } else {
    // The writer stored the properties attribute of an operation that it
    // did not have registered.
    if (writtenRegistered)
      return fail(at, "the properties of " + label +
                          " were written by its registered definition, which this context lacks");
    Attribute attr;
    if (failed(reader.readAttribute(attr)))
      return failRead("could not be read");
    if (op->isRegistered()) {
      // The diagnostic only collects the reason for a refusal. Its text is taken before abandon,
      // which keeps it from being reported on its own, since errors go to the file's single slot.
      InFlightDiagnostic diag = emitError(op->getLoc());
      LogicalResult set = op->setPropertiesFromAttribute(attr, &diag);
      std::string message = diag.getDiagnostic()->str();
      diag.abandon();
      if (failed(set))
        return fail(blob.offset, "the properties of " + label + " are refused: " + message);
    } else {
      (void)op->setPropertiesFromAttribute(attr);
    }
  }
  // Bytes left over mean that the blob and its reader disagree on the layout, so the values read
  // cannot be relied on.
  if (!bytes.atEnd())
    return fail(bytes.offset(), "the properties of " + label + ": its reader left " +
                                    countOf(bytes.remaining(), "byte") + " unread");
  return true;
}
