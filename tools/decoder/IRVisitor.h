#ifndef QUOR_TOOLS_DECODER_IRVISITOR_H
#define QUOR_TOOLS_DECODER_IRVISITOR_H

#include "BytecodeFile.h"

#include <cstddef>
#include <cstdint>

namespace quor::tool {

/// Receives the IR as it is decoded, in pre-order, when the decoder keeps
/// no record of it. Each record is complete but for the ranges of its
/// children, of which only the sizes are set; its ranges into the pools of
/// `file` are valid during the call only. `depth` counts what encloses the
/// record: 0 for the root, 1 for its regions, 2 for their blocks, and so on.
class IRVisitor {
public:
  virtual ~IRVisitor() = default;
  virtual void operation(const BytecodeFile &file, uint64_t index, const OperationRecord &op,
                         size_t depth) = 0;
  virtual void region(const BytecodeFile &file, uint64_t index, const RegionRecord &region,
                      size_t depth) = 0;
  /// `position` is the block's place in its region (^0, ^1, ...).
  virtual void block(const BytecodeFile &file, uint64_t index, uint64_t position,
                     const BlockRecord &block, size_t depth) = 0;
};

} // namespace quor::tool

#endif
