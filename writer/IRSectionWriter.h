#ifndef QUOR_WRITER_IRSECTIONWRITER_H
#define QUOR_WRITER_IRSECTIONWRITER_H

#include "writer/InternalHeader.h"

#include "numbering/NumberingRecords.h"
#include "quor/IR/Support.h"
#include "quor/IR/ValueRange.h"
#include "yolt/PointerCache.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quor {
class Block;
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

class EncodingEmitter;
class IRNumberingState;
class IRStructure;
class NestedSectionLayout;
class PropertiesSectionBuilder;
struct WriteContext;

/// Writes the IR section: the root operation and everything nested in it,
/// in program order, as the pre-order cursor meets them. It keeps track of which values are in
/// scope, counts out the value numbers as it defines them, writes the
/// use-list orders that differ from the default, and lays out the nested
/// sections of isolated operations.
class IRSectionWriter {
public:
  IRSectionWriter(const WriteContext &context, PropertiesSectionBuilder &properties);

  /// Appends the IR section of `root`. Fails, with a diagnostic, when an
  /// operation's properties could not be encoded or when it refers to a
  /// value or block that the file cannot refer to from where it stands.
  LogicalResult write(Operation *root, EncodingEmitter &emitter);

private:
  /// Writes the root and its regions into the flat body, recording the
  /// nested sections in `sections`.
  LogicalResult writeOps(EncodingEmitter &emitter, NestedSectionLayout &sections, Operation *root);
  /// The fields of one operation record up to its region count; `position`
  /// is the operation's in pre-order from the root, and `isIsolated` whether
  /// it has regions and is isolated from above.
  LogicalResult writeOpFields(EncodingEmitter &emitter, Operation *op, size_t position,
                              bool isIsolated);
  /// Reports that operand `index` of `op` refers to a value that cannot be
  /// referred to from `op`; `numbering` is the value's, if it has one.
  LogicalResult emitUnreachableOperand(Operation *op, unsigned index,
                                       std::optional<ValueNumbering> numbering);
  /// The header of the region with index `regionIndex` (0 for an empty
  /// one): its block count and, when it has blocks, its value count.
  void writeRegionHeader(EncodingEmitter &emitter, unsigned regionIndex);
  /// A block's header, its arguments and their use-list orders;
  /// `blockPosition` is the block's among all blocks in pre-order.
  void writeBlockHeader(EncodingEmitter &emitter, Block &block, size_t blockPosition);
  /// Appends the use-list orders of the values of `range` that are not in the
  /// default order, and sets UseListOrdersPresent in `flags` when there are any.
  /// `definitionPosition` is the pre-order position of the operation that
  /// defines the values, or of the first one in the block that does, near
  /// which their uses are searched first.
  void writeUseListOrders(EncodingEmitter &emitter, uint8_t &flags, ValueRange range,
                          size_t definitionPosition);

  const WriteContext &context;
  const IRNumberingState &numbering;
  const IRStructure &structure;
  PropertiesSectionBuilder &properties;
  /// The operation being written with everything nested in it.
  Operation *root = nullptr;
  /// Whether the file has use-list orders and a value may need one; most
  /// files have no value out of order at all.
  bool writesUseListOrders = false;
  /// For each region index, the scope in which the values of that region
  /// can be referred to, or kNotInScope when the region is not being
  /// written. A scope is the number of enclosing isolated operations, whose
  /// regions restart value numbering; the root's results (index 0) are in
  /// scope 0.
  std::vector<unsigned> regionScopes;
  /// The isolated operations whose regions are being written, outermost
  /// first; the current scope is their count.
  std::vector<Operation *> isolatedOps;
  /// The numbers of the values written last, counted out as they are
  /// defined. Most operands use a value defined shortly before, so this
  /// answers them from a small table that stays in the cache instead of from
  /// the structure's maps, whose entries for a large IR lie all over memory;
  /// the others are looked up there.
  yolt::PointerCache<ValueNumbering, 512, 4> recentValues;
  /// The numbers of the blocks of the regions entered last, which the
  /// successors of their operations name; the others are looked up in the
  /// structure.
  yolt::PointerCache<unsigned, 128, 4> recentBlocks;
  /// Scratch space of writeUseListOrders, kept from one value to the next:
  /// (position in the use list, use key) in use-list order; (value index,
  /// start in `permutations`) for the values out of order; their
  /// permutations one after another.
  std::vector<std::pair<unsigned, uint64_t>> useKeys;
  std::vector<std::pair<unsigned, size_t>> useOrders;
  std::vector<unsigned> permutations;
};

} // namespace quor::bytecode::detail

#endif
