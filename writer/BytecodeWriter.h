#ifndef QUOR_WRITER_BYTECODEWRITER_H
#define QUOR_WRITER_BYTECODEWRITER_H

#include "numbering/IRNumberingState.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/Support.h"
#include "quor/IR/ValueRange.h"
#include "writer/BytecodeWriterConfigImpl.h"
#include "writer/EncodingEmitter.h"
#include "writer/EncodingFailure.h"
#include "writer/PropertiesSectionBuilder.h"
#include "writer/StringSectionBuilder.h"
#include "yolt/PointerCache.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quor {
class Block;
class Operation;
class Region;
} // namespace quor

namespace quor::bytecode::detail {

class NestedSectionLayout;

/// Writes one root operation, with everything nested in it, as a bytecode
/// file. Constructing it numbers the whole IR; `write` encodes every section
/// into memory and copies the finished file to the stream only when all of
/// them succeeded, so a failed write leaves the stream untouched.
class BytecodeWriter {
public:
  BytecodeWriter(Operation *op, const BytecodeWriterConfig &config);

  /// Writes the file of `rootOp`, the operation the writer was built for.
  /// On failure a diagnostic has been reported and nothing reached `os`.
  LogicalResult write(Operation *rootOp, yolt::raw_ostream &os);

private:
  //===--------------------------------------------------------------------===//
  // Sections, in file order
  //===--------------------------------------------------------------------===//

  void writeDialectSection(EncodingEmitter &emitter);
  void writeAttrTypeSection(EncodingEmitter &emitter);
  LogicalResult writeIRSection(EncodingEmitter &emitter, Operation *op);
  void writeResourceSection(Operation *op, EncodingEmitter &emitter);
  void writeStringSection(EncodingEmitter &emitter);
  void writePropertiesSection(EncodingEmitter &emitter);

  //===--------------------------------------------------------------------===//
  // IR section
  //===--------------------------------------------------------------------===//

  /// Writes the root `op` and everything nested in it. Regions are walked
  /// with an explicit stack, so the depth of nesting does not deepen the call
  /// stack; the nested sections of isolated operations are recorded in
  /// `sections`.
  LogicalResult writeOp(EncodingEmitter &emitter, NestedSectionLayout &sections, Operation *op);
  /// The fields of one operation record up to its region count; `position`
  /// is the operation's in pre-order from the root. Fails, with
  /// a diagnostic, when its properties could not be encoded or when it refers
  /// to a value or block that the file cannot refer to from where it stands.
  LogicalResult writeOpFields(EncodingEmitter &emitter, Operation *op, size_t position);
  /// Reports that operand `index` of `op` refers to a value that cannot be
  /// referred to from `op`; `numbering` is the value's, if it has one.
  LogicalResult emitUnreachableOperand(Operation *op, unsigned index,
                                       std::optional<ValueNumbering> numbering);
  /// The header of a region: its block count and, when it has blocks, its
  /// value count. Returns the region's record, or null when it has no blocks.
  const RegionNumbering *writeRegionHeader(EncodingEmitter &emitter, Region &region);
  /// A block's header, its arguments and their use-list orders.
  void writeBlockHeader(EncodingEmitter &emitter, Block &block);
  /// Appends the use-list orders of the values of `range` that are not in the
  /// default order, and sets UseListOrdersPresent in `flags` when there are any.
  void writeUseListOrders(EncodingEmitter &emitter, uint8_t &flags, ValueRange range);

  /// Fails with a diagnostic on the root when an encoder wrote something that
  /// the file cannot hold faithfully.
  LogicalResult checkEncoding();

  /// The operation that the writer numbers and writes.
  Operation *root;
  /// While the IR section is written: for each region index, the scope in
  /// which the values of that region can be referred to, or kNotInScope when
  /// the region is not being written. A scope is the number of enclosing
  /// isolated operations, whose regions restart value numbering; the root's
  /// results (index 0) are in scope 0.
  std::vector<unsigned> regionScopes;
  /// The isolated operations whose regions are being written, outermost
  /// first; the current scope is their count.
  std::vector<Operation *> isolatedOps;
  /// The numbers of the values written last, which the writer counts out as
  /// it writes them, as the numbering did. Most operands use a value defined
  /// shortly before, so this answers them from a small table that stays in
  /// the cache instead of from the numbering's maps, whose entries for a
  /// large IR lie all over memory; the others are looked up there.
  yolt::PointerCache<ValueNumbering, 1024> recentValues;
  /// The first payload that could not be encoded faithfully; checked after
  /// every section.
  EncodingFailure encodingFailure;
  StringSectionBuilder stringSection;
  IRNumberingState numberingState;
  BytecodeWriterConfig::Impl &config;
  PropertiesSectionBuilder propertiesSection;
};

} // namespace quor::bytecode::detail

#endif
