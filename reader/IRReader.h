#ifndef QUOR_READER_IRREADER_H
#define QUOR_READER_IRREADER_H

#include "reader/InternalHeader.h"

#include "bytes/ByteReader.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Operation.h"
#include "reader/FileSpan.h"
#include "reader/UseListOrders.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quor::bytecode::reader {

class FileState;

/// Receives the operations whose regions a lazy read leaves unread, with
/// the nested section that holds them.
class LazyBodySink {
public:
  virtual ~LazyBodySink();
  virtual void addLazyBody(Operation *op, const FileSpan &body) = 0;
};

/// Builds operations, regions and blocks from the IR section, or from the
/// nested section of one isolated operation, with an explicit stack, so
/// that nesting depth costs heap rather than call stack.
///
/// Values are numbered per region, and the regions around an operation up
/// to the nearest isolated one hold consecutive ranges of numbers, so the
/// values in scope form one stack of slots: a region pushes a slot per value
/// that it defines on entry and pops them on exit, and an operand's number
/// is its slot from the scope's base. A use of a slot not yet defined gets
/// a placeholder, whose uses move to the value when it is defined.
class IRReader {
public:
  /// With a sink, the regions of isolated operations framed as nested
  /// sections, the root's excepted, are left to it unread.
  IRReader(FileState &file, LazyBodySink *lazySink);
  ~IRReader();
  IRReader(const IRReader &) = delete;
  IRReader &operator=(const IRReader &) = delete;

  /// Reads the root operation and everything nested in it; null after
  /// reporting, with everything built destroyed.
  Operation *readRoot();
  /// Reads the regions of `op`, an isolated operation whose regions were
  /// left unread, from `body`; after a failure they are left empty.
  LogicalResult readBody(Operation *op, const FileSpan &body);

private:
  struct Placeholder;
  /// An operation whose regions are being read, with the region and the
  /// block in progress.
  struct Frame {
    Operation *op = nullptr;
    unsigned nextRegion = 0;
    /// The regions lie in a nested section whose reader this frame pushed.
    bool ownsReader = false;
    /// The slot of value #0 in the regions of `op`.
    size_t scopeBase = 0;
    /// Slots below this one are not visible in the regions of `op`: they
    /// hold values defined outside the innermost operation that is isolated
    /// from above, `hidingOp`. An operation registered as isolated whose
    /// regions the file numbers on from the enclosing ones still hides them.
    size_t visibleBase = 0;
    const Operation *hidingOp = nullptr;
    // The region in progress.
    bool inRegion = false;
    size_t valueBase = 0;
    size_t blockBase = 0;
    uint64_t numValues = 0;
    uint64_t definedValues = 0;
    uint64_t valueCountOffset = 0;
    uint64_t numBlocks = 0;
    uint64_t nextBlock = 0;
    // The block in progress.
    Block *block = nullptr;
    uint64_t opsLeft = 0;
  };

  bytes::ByteReader &reader() { return readers.back(); }
  bool fail(uint64_t offset, std::string message);
  /// Processes the frames until none is left.
  bool run();
  bool openRegion(Frame &frame);
  bool closeRegion(Frame &frame);
  bool readBlockHeader(Frame &frame);
  /// Reads one operation record into the block of the innermost frame, or
  /// as the root when there is none.
  bool readOperation();
  /// Reports a count of zero where a flag promised entries.
  [[gnu::cold]] bool failEmptyList(uint64_t offset, OperationName name, const char *noun);
  /// Puts the attributes of `attrs` that the properties of `op` accept into
  /// them and keeps the rest as its dictionary.
  void splitInherentAttributes(Operation *op, DictionaryAttr attrs);
  bool readProperties(Operation *op, uint64_t index, bool writtenRegistered, uint64_t at);
  /// The value of operand `number` read at `at`; a defined value in scope
  /// costs no call.
  bool readValue(uint64_t number, const Frame *frame, uint64_t at, Value &result) {
    size_t scopeBase = frame ? frame->scopeBase : 0;
    size_t visibleBase = frame ? frame->visibleBase : 0;
    if (number < slots.size() - scopeBase && scopeBase + number >= visibleBase) [[likely]] {
      result = slots[scopeBase + number];
      if (result)
        return true;
    }
    return readOtherValue(number, frame, at, result);
  }
  /// The same for a value out of scope or not defined yet.
  bool readOtherValue(uint64_t number, const Frame *frame, uint64_t at, Value &result);
  /// Makes slot `slot` hold `value`, moving the uses of its placeholder.
  void defineSlot(size_t slot, Value value) {
    Value previous = slots[slot];
    slots[slot] = value;
    if (previous)
      replacePlaceholder(previous, value);
  }
  void replacePlaceholder(Value placeholder, Value value);
  /// Counts `count` values, defined at `at`, against the region of `frame`,
  /// or adds them to the top level when there is no frame.
  bool reserveValues(Frame *frame, uint64_t count, uint64_t at) {
    if (!frame) {
      slots.resize(slots.size() + count);
      return true;
    }
    if (count > frame->numValues - frame->definedValues) [[unlikely]]
      return failValueCount(*frame, at);
    frame->definedValues += count;
    outstanding -= count;
    return true;
  }
  [[gnu::cold]] bool failValueCount(const Frame &frame, uint64_t at);
  bool finishPass();
  /// Empties the regions of `op`, destroying what they hold.
  static void clearRegions(Operation *op);

  FileState &file;
  LazyBodySink *lazySink;
  std::vector<bytes::ByteReader> readers;
  std::vector<Frame> frames;
  std::vector<Value> slots;
  std::vector<Block *> blocks;
  /// Values and blocks announced by open regions and not defined yet; each
  /// takes a byte still to come, which bounds what is allocated ahead.
  uint64_t outstanding = 0;
  std::vector<std::unique_ptr<Placeholder>> placeholders;
  std::vector<Placeholder *> freePlaceholders;
  UseListOrders useListOrders;
  DictionaryAttr emptyDictionary;
  /// The root, while it is being read.
  Operation *root = nullptr;
  // Scratch space of one operation record.
  SmallVector<Type, 4> resultTypes;
  SmallVector<Value, 4> operands;
  SmallVector<Block *, 2> successors;
};

} // namespace quor::bytecode::reader

#endif
