#ifndef QUOR_PARSER_OPERATIONPARSER_H
#define QUOR_PARSER_OPERATIONPARSER_H

#include "quor/IR/Builders.h"
#include "quor/Parser/AttrTypeParser.h"
#include "quor/Parser/LibraryLocal.h"
#include "quor/Parser/OperationNameCache.h"
#include "quor/Parser/ValueScopes.h"

#include <memory>
#include <vector>

namespace quor::detail {

/// Parses the root operation with everything nested in it. Operations whose
/// regions are being parsed wait on an explicit stack, so nesting depth does
/// not deepen the call stack; it is bounded by kMaxRegionNesting.
///
/// An operation is built once its signature, which follows its regions, is
/// known, so the operations nested in it are built before it. The parser
/// owns everything built so far until the root operation is complete.
class OperationParser : public AttrTypeParser {
public:
  OperationParser(ParserState &state, ValueScopes &scopes);
  ~OperationParser();

  /// The root operation; null after an error.
  OwningOpRef<> parseRootOperation();

private:
  struct ResultGroup {
    const char *loc;
    unsigned count;
    /// The reservation of the name in the value scopes.
    unsigned reservation;
  };
  struct OperandRef {
    StringRef name;
    const char *loc;
    unsigned number;
  };
  /// An operation whose header has been parsed.
  struct PendingOperation {
    const char *loc;
    SmallVector<ResultGroup, 1> results;
    unsigned numResults = 0;
    std::optional<OperationName> name;
    SmallVector<OperandRef, 4> operands;
    SmallVector<Block *, 1> successors;
    Attribute properties;
    const char *propertiesLoc = nullptr;
    bool hasRegions = false;
    SmallVector<std::unique_ptr<Region>, 1> regions;
    /// The number of operations built when the header was parsed.
    uint64_t opsBuiltBefore = 0;
  };
  struct BlockDefinition {
    Block *block = nullptr;
    /// The label, or the first reference while the block is undefined.
    const char *loc = nullptr;
    bool defined = false;
  };
  /// An operation whose regions are being parsed, with the open region.
  struct Frame {
    PendingOperation op;
    Region *region = nullptr;
    /// The block that operations are appended to; null before the first.
    Block *block = nullptr;
    DenseMap<StringRef, BlockDefinition> blocks;
    /// Referenced blocks that are not defined yet, in reference order.
    std::vector<StringRef> forwardBlocks;
  };

  QUOR_LIBRARY_LOCAL LogicalResult parseOperationHeader(PendingOperation &op);
  QUOR_LIBRARY_LOCAL LogicalResult parseResultGroups(PendingOperation &op);
  QUOR_LIBRARY_LOCAL LogicalResult parseOperands(PendingOperation &op);
  QUOR_LIBRARY_LOCAL LogicalResult parseSuccessors(PendingOperation &op);
  /// Parses the part after the regions, builds the operation, places it
  /// and defines its results.
  QUOR_LIBRARY_LOCAL LogicalResult finishOperation(PendingOperation &op);
  QUOR_LIBRARY_LOCAL LogicalResult defineResults(PendingOperation &pending, Operation *op);

  QUOR_LIBRARY_LOCAL void openRegion(Frame &frame);
  QUOR_LIBRARY_LOCAL LogicalResult closeRegion(Frame &frame);
  QUOR_LIBRARY_LOCAL LogicalResult parseBlockLabel(Frame &frame);
  /// Appends `op` to the open block of the innermost frame, or makes it the
  /// root.
  QUOR_LIBRARY_LOCAL void place(Operation *op);
  /// Destroys everything built so far, innermost first.
  QUOR_LIBRARY_LOCAL void discardPartialIR();

  ValueScopes &scopes;
  std::vector<std::unique_ptr<Frame>> frames;
  OwningOpRef<> root;
  uint64_t opsBuilt = 0;
  /// The operands of the operation being built, kept for their buffer.
  SmallVector<Value, 8> operands;
  OperationNameCache operationNames;
};

} // namespace quor::detail

#endif
