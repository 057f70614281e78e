/*
 * Turns an operation and everything nested in it into text. A first walk numbers operations,
 * results, arguments and blocks, so that a use printed ahead of its definition already has a name.
 * The main pass writes the body with an explicit stack and collects the defined values in text
 * order, from which the use-list trailer is built; the resource trailer comes last. Failures
 * gather in the AsmState, and one print reports at most one of them.
 */
#include "quor/IR/AsmResources.h"
#include "quor/IR/AsmState.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/Dialect.h"
#include "quor/IR/Location.h"
#include "quor/IR/NestingDepth.h"
#include "quor/IR/OpAsmDialectInterface.h"
#include "quor/IR/Operation.h"
#include "quor/IR/Walk.h"
#include "quor/IR/detail/AttrTypePrinter.h"
#include "yolt/raw_ostream.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace quor {

namespace {

/// Prints resource entries as `"key" = value` lines of one group.
class ResourceEntryPrinter final : public AsmResourceBuilder {
public:
  explicit ResourceEntryPrinter(std::string &out) : os(out) {}

  void buildBool(StringRef key, bool value) override {
    startEntry(key);
    os << (value ? "true" : "false");
  }
  void buildString(StringRef key, StringRef value) override {
    startEntry(key);
    detail::printEscapedString(os, value);
  }
  // Writes two upper-case digits per byte, high half first, so a byte of 58 becomes `3A`. The cast
  // to unsigned char matters where char is signed: a negative value would index outside the digit
  // table.
  void buildBlob(StringRef key, ArrayRef<char> data, uint32_t alignment) override {
    static const char hexDigits[] = "0123456789ABCDEF";
    startEntry(key);
    os << "blob<" << alignment << "> x\"";
    for (char c : data) {
      auto byte = static_cast<unsigned char>(c);
      os << hexDigits[byte >> 4] << hexDigits[byte & 0xF];
    }
    os << '"';
  }

  bool empty() const { return numEntries == 0; }

private:
  // Writes the separator ahead of every entry but the first, so the text ends without a comma or
  // newline and the caller closes the group.
  void startEntry(StringRef key) {
    if (numEntries++)
      os << ",\n";
    os.indent(4);
    detail::printEscapedString(os, key);
    os << " = ";
  }

  yolt::raw_string_ostream os;
  unsigned numEntries = 0;
};

/// Prints an operation with everything nested in it, then the trailers.
/// Values are named `%N` (results, `%N#i` for one of several) and `%argN`
/// (block arguments), blocks `^bbN` by their position in their region.
class OperationPrinter {
public:
  OperationPrinter(raw_ostream &os, AsmState &state) : os(os), state(state) {}

  void print(Operation *root) {
    // A caller's state may arrive with an error already recorded; that one is not reported again,
    // nor is a new one on top of it.
    bool hadErrorBefore = state.hadError();
    try {
      numberEntities(root);
      printNested(root);
      printUseLists();
      printResources(root);
    } catch (const std::bad_alloc &) {
      state.recordError("out of memory while printing");
    }
    if (!hadErrorBefore && state.hadError())
      reportError(root);
  }

private:
  /// The position of the printer inside an operation with regions.
  struct Frame {
    Operation *op;
    unsigned indent;
    unsigned region;
    bool regionIsEmpty;
    Block *block;
    Operation *nextOp;
  };

  void numberEntities(Operation *root);
  void printNested(Operation *root);
  /// Prints an operation up to its regions; returns whether it has regions
  /// (the line then continues with them).
  bool printOpStart(Operation *op, unsigned indent);
  void printOpEnd(Operation *op);
  void startRegion(Frame &frame);
  void enterBlock(Frame &frame, Block *block);
  void printValueName(Value value);
  void printUseLists();
  void printResources(Operation *root);
  /// Keeps `op` as the operation that printing failed on, when printing its
  /// parts failed first.
  void noteFailureIn(Operation *op) {
    // The first operation seen with an error is kept; later calls may still find the state in
    // error and must not move the blame to an enclosing operation.
    if (!failedOp && state.hadError())
      failedOp = op;
  }
  /// Reports the failure recorded in the state to the context's handler.
  void reportError(Operation *root);

  raw_ostream &os;
  AsmState &state;
  DenseMap<Operation *, unsigned> opNumbers;
  DenseMap<Operation *, unsigned> resultIds;
  DenseMap<detail::ValueImpl *, unsigned> argumentIds;
  DenseMap<Block *, unsigned> blockIds;
  // Blocks that some successor list names; an entry block among them needs a label it might
  // otherwise go without.
  DenseSet<Block *> successorTargets;
  /// Values in the order in which the text defines them.
  std::vector<Value> definedValues;
  Operation *failedOp = nullptr;
};

void OperationPrinter::reportError(Operation *root) {
  // Running out of memory may leave no operation noted, in which case the root stands in.
  Operation *op = failedOp ? failedOp : root;
  // A location that cannot be printed cannot locate the error either.
  Location loc = op->getLoc();
  if (loc->getNestingDepth() > kMaxNestingDepth)
    loc = UnknownLoc::get(op->getContext());
  try {
    // Only memory running out keeps the state from holding a message.
    StringRef message = state.getError();
    InFlightDiagnostic diag =
        emitError(loc, message.empty() ? StringRef("out of memory while printing") : message);
    if (failedOp)
      diag << " in operation '" << op->getName().getStringRef() << "'";
  } catch (const std::bad_alloc &) {
    // The state still tells the caller that the text is incomplete.
  }
}

// The blocks of a region are numbered just before the walk enters it. Block numbers restart in
// each region, so two regions can both hold `^bb0`, while result and argument numbers run on
// through the whole root. An operation with several results takes one number.
void OperationPrinter::numberEntities(Operation *root) {
  unsigned nextOp = 0, nextResult = 0, nextArgument = 0;
  detail::walk(root, [&](Operation *op, const WalkStage &stage) {
    if (stage.isBeforeAllRegions()) {
      opNumbers[op] = nextOp++;
      if (op->getNumResults())
        resultIds[op] = nextResult++;
      for (Block *successor : op->getSuccessors())
        successorTargets.insert(successor);
    }
    if (stage.isAfterAllRegions())
      return;
    unsigned blockIndex = 0;
    for (Block &block : op->getRegion(stage.getNextRegion())) {
      blockIds[&block] = blockIndex++;
      for (BlockArgument arg : block.getArguments())
        argumentIds[arg.getImpl()] = nextArgument++;
    }
  });
}

// A value defined outside the printed root is in neither map and gets a marker; a plain lookup
// would yield 0, which may be another value's name. Result 1 of a three-result operation numbered
// 4 prints as `%4#1`.
void OperationPrinter::printValueName(Value value) {
  if (!value) {
    os << "<<null value>>";
    return;
  }
  if (Operation *op = value.getDefiningOp()) {
    auto it = resultIds.find(op);
    if (it != resultIds.end()) {
      os << '%' << it->second;
      if (op->getNumResults() > 1)
        os << '#' << OpResult(value.getImpl()).getResultNumber();
      return;
    }
  } else {
    auto it = argumentIds.find(value.getImpl());
    if (it != argumentIds.end()) {
      os << "%arg" << it->second;
      return;
    }
  }
  os << "<<unknown value>>";
}

// Writes, for example, `%0:2 = "a.b"(%arg0) [^bb1]`. Results are recorded before the regions are
// printed, so definedValues lists them ahead of values defined inside.
bool OperationPrinter::printOpStart(Operation *op, unsigned indent) {
  os.indent(indent);
  if (unsigned numResults = op->getNumResults()) {
    os << '%' << resultIds.lookup(op);
    if (numResults > 1)
      os << ':' << numResults;
    os << " = ";
    for (OpResult result : op->getResults())
      definedValues.push_back(result);
  }
  detail::printEscapedString(os, op->getName().getStringRef());
  os << '(';
  detail::interleaveComma(os, op->getOperands(), [&](Value operand) { printValueName(operand); });
  os << ')';
  if (op->getNumSuccessors()) {
    os << " [";
    detail::interleaveComma(os, op->getSuccessors(), [&](Block *successor) {
      auto it = blockIds.find(successor);
      if (it != blockIds.end())
        os << "^bb" << it->second;
      else
        os << "<<unknown block>>";
    });
    os << ']';
  }
  if (Attribute properties = op->getPropertiesAsAttribute()) {
    os << " <";
    detail::printAttribute(os, properties, &state, false);
    os << '>';
  }
  noteFailureIn(op);
  if (!op->getNumRegions())
    return false;
  os << " (";
  return true;
}

void OperationPrinter::printOpEnd(Operation *op) {
  DictionaryAttr attrs = op->getDiscardableAttrDictionary();
  if (!attrs.empty()) {
    os << ' ';
    detail::printAttribute(os, attrs, &state, false);
  }
  os << " : ";
  SmallVector<Type, 4> operandTypes;
  // A null operand contributes a null type, so types stay matched to operands by position.
  for (Value operand : op->getOperands())
    operandTypes.push_back(operand ? operand.getType() : Type());
  SmallVector<Type, 4> resultTypes(op->getResultTypes().begin(), op->getResultTypes().end());
  detail::printFunctionType(os, operandTypes, resultTypes, &state);
  if (!op->getLoc().isa<UnknownLoc>()) {
    os << ' ';
    detail::printAttribute(os, op->getLoc(), &state, false);
  }
  noteFailureIn(op);
  os << '\n';
}

void OperationPrinter::startRegion(Frame &frame) {
  Region &region = frame.op->getRegion(frame.region);
  frame.regionIsEmpty = region.empty();
  frame.block = nullptr;
  frame.nextOp = nullptr;
  if (frame.regionIsEmpty) {
    os << "{}";
    return;
  }
  os << "{\n";
  enterBlock(frame, &region.front());
}

void OperationPrinter::enterBlock(Frame &frame, Block *block) {
  frame.block = block;
  frame.nextOp = block->empty() ? nullptr : &block->front();
  // An entry block's label can be dropped when no successor list names it and its operations show
  // that it exists. An empty one keeps the label, or the braces would look like a region without
  // blocks.
  bool needsLabel = !block->isEntryBlock() || block->getNumArguments() || block->empty() ||
                    successorTargets.contains(block);
  if (!needsLabel)
    return;
  os.indent(frame.indent);
  os << "^bb" << blockIds.lookup(block);
  if (block->getNumArguments()) {
    os << '(';
    detail::interleaveComma(os, block->getArguments(), [&](BlockArgument arg) {
      definedValues.push_back(arg);
      printValueName(arg);
      os << " : ";
      detail::printType(os, arg.getType(), &state);
      if (!arg.getLoc().isa<UnknownLoc>()) {
        os << ' ';
        detail::printAttribute(os, arg.getLoc(), &state, false);
      }
    });
    os << ')';
    noteFailureIn(frame.op);
  }
  os << ":\n";
}

// Each frame resumes its operation where it stopped: next operation, then next block, then next
// region, then the end of the line. With an empty region followed by a filled one, the output runs
// `({}, {`, the nested lines, `})` and the part written by printOpEnd.
void OperationPrinter::printNested(Operation *root) {
  SmallVector<Frame, 16> stack;
  auto visit = [&](Operation *op, unsigned indent) {
    if (!printOpStart(op, indent)) {
      printOpEnd(op);
      return;
    }
    stack.push_back({op, indent, 0, false, nullptr, nullptr});
    startRegion(stack.back());
  };

  visit(root, 0);
  while (!stack.empty()) {
    Frame &frame = stack.back();
    if (Operation *op = frame.nextOp) {
      // Advance before visiting: visit may push onto the stack, and growing it can move the frames
      // and leave `frame` dangling.
      frame.nextOp = op->getNextNode();
      visit(op, frame.indent + 2);
      continue;
    }
    if (frame.block && frame.block->getNextNode()) {
      enterBlock(frame, frame.block->getNextNode());
      continue;
    }
    if (!frame.regionIsEmpty)
      os.indent(frame.indent) << '}';
    if (++frame.region < frame.op->getNumRegions()) {
      os << ", ";
      startRegion(frame);
      continue;
    }
    Operation *op = frame.op;
    stack.pop_back();
    os << ')';
    printOpEnd(op);
  }
}

// Writes an order for values with several uses, unless the use list runs in descending text order,
// which counts as the default. Each use prints as its rank in text order: uses met in operations
// 1, 5, 3 sort to 1, 3, 5 and give `[0, 2, 1]`.
void OperationPrinter::printUseLists() {
  bool started = false;
  SmallVector<uint64_t, 8> keys;
  SmallVector<uint64_t, 8> sortedKeys;
  for (Value value : definedValues) {
    if (value.use_empty() || value.hasOneUse())
      continue;
    keys.clear();
    bool printable = true;
    for (OpOperand &use : value.getUses()) {
      auto it = opNumbers.find(use.getOwner());
      // A user outside the printed root has no number, so no complete order can be written and the
      // value is skipped.
      if (it == opNumbers.end()) {
        printable = false;
        break;
      }
      // The pre-order operation number fills the high half, so operand 1 of operation 2 sorts
      // before operand 0 of operation 3. No two uses share a key, which makes the printed ranks a
      // permutation.
      keys.push_back(uint64_t(it->second) << 32 | use.getOperandNumber());
    }
    if (!printable || std::is_sorted(keys.rbegin(), keys.rend()))
      continue;
    sortedKeys.assign(keys.begin(), keys.end());
    std::sort(sortedKeys.begin(), sortedKeys.end());
    if (!started) {
      os << "uselists {\n";
      started = true;
    }
    os.indent(2);
    printValueName(value);
    os << " = [";
    detail::interleaveComma(os, keys, [&](uint64_t key) {
      os << static_cast<unsigned>(std::lower_bound(sortedKeys.begin(), sortedKeys.end(), key) -
                                  sortedKeys.begin());
    });
    os << "]\n";
  }
  if (started)
    os << "}\n";
}

// Collects the groups in a string first, so that the `resources` heading appears when at least one
// group exists. A dialect with no entries is dropped, while an external printer is listed by name
// even when empty, as `{}`.
void OperationPrinter::printResources(Operation *root) {
  std::string groups;
  yolt::raw_string_ostream groupOs(groups);
  for (const auto &[dialect, handles] : state.getDialectResources()) {
    auto *iface = dialect ? dialect->getRegisteredInterface<OpAsmDialectInterface>() : nullptr;
    if (!iface)
      continue;
    std::string entries;
    ResourceEntryPrinter printer(entries);
    iface->buildResources(root, handles, printer);
    if (printer.empty())
      continue;
    groupOs << "  dialect ";
    detail::printEscapedString(groupOs, dialect->getNamespace());
    groupOs << " {\n" << entries << "\n  }\n";
  }
  if (FallbackAsmResourceMap *map = state.getFallbackResourceMap()) {
    for (const std::unique_ptr<AsmResourcePrinter> &resourcePrinter : map->getPrinters()) {
      std::string entries;
      ResourceEntryPrinter printer(entries);
      resourcePrinter->buildResources(root, printer);
      groupOs << "  external ";
      detail::printEscapedString(groupOs, resourcePrinter->getName());
      if (printer.empty())
        groupOs << " {}\n";
      else
        groupOs << " {\n" << entries << "\n  }\n";
    }
  }
  if (!groups.empty())
    os << "resources {\n" << groups << "}\n";
}

} // namespace

void Operation::print(raw_ostream &os, const OpPrintingFlags &flags) {
  // The state ends with this call, so the caller cannot query it for an error afterwards.
  AsmState state(getContext(), flags);
  print(os, state);
}

void Operation::print(raw_ostream &os, AsmState &state) { OperationPrinter(os, state).print(this); }

} // namespace quor
