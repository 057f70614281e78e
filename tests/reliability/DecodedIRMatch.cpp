/*
 * Compares a decoded bytecode file with the IR it was written from and reports the first
 * difference as text. The IR is first flattened into a pre-order list, from which isolation and
 * then value numbers are derived; the record-by-record comparison comes last because it looks up
 * those tables. Attribute and type entries are compared by text where the file has text, else by
 * walking the builtin encoding alongside the expected object and following entry numbers
 * recursively. Entries that cannot be interpreted are accepted, so an empty result means that no
 * difference was found, not that each byte was compared.
 */
#include "DecodedIRMatch.h"

#include "helpers/PrintedText.h"

#include "quor/IR/Block.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/BuiltinTypes.h"
#include "quor/IR/Location.h"
#include "quor/IR/OpTraits.h"
#include "quor/IR/Region.h"
#include "quor/IR/Value.h"
#include "yolt/raw_ostream.h"

#include "ByteReader.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace quor::reliability {

using test::textOf;
using tool::BytecodeFile;
using tool::EntryKind;

// For example "demo." has its first '.' at 4, and 4 + 1 is its size, so "demo" is returned. "a.b."
// is kept whole, since its first '.' is at 1 and 2 is not 4.
std::string decodedOperationName(StringRef fullName) {
  // A name whose first '.' is its last character has an empty short name,
  // and so reads back without the '.'.
  if (!fullName.empty() && fullName.find('.') + 1 == fullName.size())
    return fullName.drop_back().str();
  return fullName.str();
}

namespace {

std::string printedAttribute(Attribute attr) {
  std::string text;
  yolt::raw_string_ostream os(text);
  attr.print(os, /*elideType=*/false);
  os.flush();
  return text;
}

/// A use-list order: for each position in the default order (descending use
/// key), the position in the use list of the use that stands there.
using Permutation = std::vector<uint64_t>;

class Matcher {
public:
  Matcher(Operation *root, const BytecodeFile &file, const WrittenAs &options)
      : root(root), file(file), options(options) {}

  // The counts are compared first because matchOperation uses one index for both the IR list and
  // file.operations. The loop ends at the first problem, so differences that only follow from it
  // are not reported.
  std::string run() {
    collectOperations();
    if (file.operations.size() != ops.size())
      return describe("the file has " + std::to_string(file.operations.size()) +
                      " operations, the IR " + std::to_string(ops.size()));
    decideIsolation();
    numberValues();
    for (size_t i = 0; i < ops.size() && problem.empty(); ++i)
      matchOperation(i);
    return problem;
  }

private:
  std::string describe(const std::string &what) {
    if (problem.empty())
      problem = what;
    return problem;
  }
  // Returns false so that a bool check can report and give up in one statement. The parameter
  // hides the map member opIndex, so ops is indexed with the plain number here.
  bool fail(size_t opIndex, const std::string &what) {
    describe("operation " + std::to_string(opIndex) + " ('" +
             ops[opIndex]->getName().getStringRef().str() + "'): " + what);
    return false;
  }

  // Lists the operations in pre-order, with an explicit stack so that deep nesting does not use up
  // the call stack. Children are pushed in reverse, so the first is popped first: a root holding A
  // and B, with C inside A, gives root 0, A 1, C 2, B 3. A parent stands before what it contains,
  // which numberValues relies on.
  void collectOperations() {
    std::vector<Operation *> stack{root};
    while (!stack.empty()) {
      Operation *op = stack.back();
      stack.pop_back();
      opIndex[op] = ops.size();
      ops.push_back(op);
      std::vector<Operation *> children;
      for (Region &region : op->getRegions())
        for (Block &block : region)
          for (Operation &nested : block)
            children.push_back(&nested);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }

  // False for null as well, so walks up the parents end at the root even when the root itself is
  // nested in other IR.
  bool inRoot(Operation *op) const { return op && opIndex.count(op); }

  /// An operation is isolated when it has the trait, or when no operation
  /// inside its regions uses a value defined outside it.
  void decideIsolation() {
    for (Operation *op : ops)
      if (op->getNumRegions())
        isolated[op] = true;
    for (Operation *user : ops) {
      for (Value operand : user->getOperands()) {
        // The walk clears each operation around the user until it reaches the one whose region
        // holds the definition. If X contains Y, Y contains the user and the value is defined
        // directly in X, Y is cleared and X is kept. The root's own results are defined outside
        // it, so a use of one inside the root clears the root too, unless a trait ends the walk
        // earlier.
        Region *defRegion = operand.getParentRegion();
        Operation *definer = defRegion ? defRegion->getParentOp() : nullptr;
        for (Operation *enclosing = user->getParentOp(); inRoot(enclosing);
             enclosing = enclosing->getParentOp()) {
          // An operation with the trait ends the walk before it is cleared, so this use changes
          // neither it nor what encloses it.
          if (enclosing == definer || enclosing->hasTrait<OpTrait::IsIsolatedFromAbove>())
            break;
          isolated[enclosing] = false;
        }
      }
    }
  }

  /// Value numbers as the format defines them: the root's results first,
  /// then per region a start number (0 below an isolated operation, else
  /// where the enclosing region's own values end), the values of each
  /// region being its block arguments and results in block order.
  void numberValues() {
    // The right side of the assignment is evaluated before the left inserts the key, so the first
    // result gets 0.
    for (Value result : root->getResults())
      valueNumbers[result.getImpl()] = valueNumbers.size();
    for (Operation *op : ops) {
      if (!op->getNumRegions())
        continue;
      uint64_t start = 0;
      if (!isolated[op]) {
        if (op == root) {
          start = root->getNumResults();
        } else {
          // Pre-order guarantees that the enclosing region already has its start and count when a
          // nested operation asks for them.
          Region *parent = op->getParentRegion();
          start = regionStart[parent] + regionValueCount[parent];
        }
      }
      // Regions of one operation begin at the same start, so their numbers overlap. With 2 root
      // results and 3 values in the only region of a non-isolated root, that region starts at 2,
      // and the regions of a non-isolated operation in it each start at 2 + 3 = 5.
      for (Region &region : op->getRegions()) {
        uint64_t next = start;
        for (Block &block : region) {
          for (BlockArgument arg : block.getArguments())
            valueNumbers[arg.getImpl()] = next++;
          for (Operation &nested : block)
            for (Value result : nested.getResults())
              valueNumbers[result.getImpl()] = next++;
        }
        regionStart[&region] = start;
        regionValueCount[&region] = next - start;
      }
    }
  }

  bool matchAttribute(size_t opIndex, uint64_t number, Attribute expected,
                      const std::string &what) {
    std::string why;
    if (!entryMatches(number, expected, 0, why))
      return fail(opIndex, what + " is entry #" + std::to_string(number) + ", which " + why);
    return true;
  }

  bool matchType(size_t opIndex, uint64_t number, Type expected, const std::string &what) {
    std::string why;
    if (!entryMatches(number, expected, 0, why))
      return fail(opIndex, what + " is entry !" + std::to_string(number) + ", which " + why);
    return true;
  }

  bool matchLocation(size_t opIndex, uint64_t number, Location loc, const std::string &what) {
    Attribute expected =
        options.elideLocations ? Attribute(UnknownLoc::get(root->getContext())) : Attribute(loc);
    return matchAttribute(opIndex, number, expected, what);
  }

  /// Whether entry `number` of the attribute or type table holds `expected`:
  /// its printed text, the text a custom decoder made of it, or the builtin
  /// compact encoding of it, whose references to other entries are followed.
  template <class T>
  bool entryMatches(uint64_t number, T expected, unsigned depth, std::string &why) {
    // Attributes and types have separate tables, so the static type of the expected object picks
    // the one that the number refers to.
    EntryKind kind = std::is_same_v<T, Type> ? EntryKind::Type : EntryKind::Attribute;
    const auto &entries = file.entries(kind);
    if (number >= entries.size()) {
      why = "is out of range";
      return false;
    }
    const tool::AttrTypeEntry &entry = entries[number];
    std::string expectedText = printedEntry(expected);
    // Text settles the match by itself, in either direction; decoding starts only when the entry
    // has none.
    if (std::optional<std::string_view> text = file.entryText(kind, number)) {
      if (*text == expectedText)
        return true;
      why = "holds '" + std::string(*text) + "', not '" + expectedText + "'";
      return false;
    }
    // Custom entries of other dialects, or ones a callback may have
    // encoded, are not understood here; nor are very deep nestings.
    if (!options.knownBuiltinEncodings || file.dialectName(entry.dialect) != "builtin" ||
        depth > 256)
      return true;
    // The decoding error is not passed on; a failed read just counts as a mismatch. Requiring the
    // end of the entry rejects bytes left over after a right encoding.
    std::optional<tool::DecodeError> error;
    tool::ByteReader reader(file.slice(entry.bytes), entry.bytes.offset, "entry", error);
    if (builtinMatches(reader, expected, depth) && reader.atEnd())
      return true;
    why = "does not encode '" + expectedText + "'";
    return false;
  }

  static std::string printedEntry(Attribute attr) { return printedAttribute(attr); }
  static std::string printedEntry(Type type) { return textOf(type); }

  // The inner reason is dropped, so the message names the outermost entry that failed to match.
  // Each step through an entry number adds one to the depth that entryMatches limits.
  bool attributeAt(tool::ByteReader &reader, Attribute expected, unsigned depth) {
    uint64_t number = 0;
    std::string why;
    return reader.readVarInt(number, "attribute") && entryMatches(number, expected, depth + 1, why);
  }
  bool typeAt(tool::ByteReader &reader, Type expected, unsigned depth) {
    uint64_t number = 0;
    std::string why;
    return reader.readVarInt(number, "type") && entryMatches(number, expected, depth + 1, why);
  }
  bool stringAt(tool::ByteReader &reader, StringRef expected) {
    uint64_t index = 0;
    return reader.readVarInt(index, "string") && index < file.strings.size() &&
           file.string(index) == std::string_view(expected.data(), expected.size());
  }
  bool varIntAt(tool::ByteReader &reader, uint64_t expected) {
    uint64_t value = 0;
    return reader.readVarInt(value, "number") && value == expected;
  }
  /// The integer encoding whose form follows from the bit width.
  bool apintAt(tool::ByteReader &reader, const APInt &expected) {
    unsigned width = expected.getBitWidth();
    // Up to 8 bits the value is one raw byte, so -1 in 8 bits is 0xFF.
    if (width <= 8) {
      uint8_t byte = 0;
      return reader.readByte(byte, "integer") && byte == (expected.getZExtValue() & 0xFF);
    }
    int64_t word = 0;
    // The word is compared with the zero-extended value: for -1 in 32 bits it has to read as
    // 4294967295, and only at 64 bits does it read as -1.
    if (width <= 64)
      return reader.readSignedVarInt(word, "integer") &&
             static_cast<uint64_t>(word) == expected.getZExtValue();
    // The count leaves out high zero words: 64 active bits give 63 / 64 + 1 = 1, and 65 give 2.
    // Zero has no active bits, so it is handled apart to keep the subtraction from wrapping, and
    // still has one word.
    uint64_t active = expected.isZero() ? 1 : (expected.getActiveBits() - 1) / 64 + 1;
    if (!varIntAt(reader, active))
      return false;
    for (unsigned i = 0; i < active; ++i)
      if (!reader.readSignedVarInt(word, "word") ||
          static_cast<uint64_t>(word) != expected.getWord(i))
        return false;
    return true;
  }

  // The class of the expected attribute decides which code and fields must follow. Each read moves
  // the reader on, so the terms of an && stand in the order of the encoded fields and cannot be
  // swapped. For 7 : i32 the entry is code 1, the number of the i32 type entry, then the signed
  // number 7.
  bool builtinMatches(tool::ByteReader &reader, Attribute attr, unsigned depth) {
    uint64_t code = 0;
    if (!reader.readVarInt(code, "kind"))
      return false;
    if (auto string = attr.dyn_cast<StringAttr>())
      return code == 0 && stringAt(reader, string.getValue());
    if (auto integer = attr.dyn_cast<IntegerAttr>())
      return code == 1 && typeAt(reader, integer.getType(), depth) &&
             apintAt(reader, integer.getValue());
    // Floats are compared as bit patterns, so -0.0 differs from 0.0. 1.5 : f32 has the bits
    // 0x3FC00000 and must be stored as 1069547520.
    if (auto fp = attr.dyn_cast<FloatAttr>())
      return code == 2 && typeAt(reader, fp.getType(), depth) &&
             apintAt(reader, fp.getValue().bitcastToAPInt());
    if (attr.isa<UnitAttr>())
      return code == 3;
    if (auto array = attr.dyn_cast<ArrayAttr>()) {
      if (code != 4 || !varIntAt(reader, array.getValue().size()))
        return false;
      for (Attribute element : array.getValue())
        if (!attributeAt(reader, element, depth))
          return false;
      return true;
    }
    if (auto dict = attr.dyn_cast<DictionaryAttr>()) {
      if (code != 5 || !varIntAt(reader, dict.getValue().size()))
        return false;
      for (const NamedAttribute &entry : dict.getValue())
        if (!stringAt(reader, entry.getName().getValue()) ||
            !attributeAt(reader, entry.getValue(), depth))
          return false;
      return true;
    }
    if (auto typeAttr = attr.dyn_cast<TypeAttr>())
      return code == 6 && typeAt(reader, typeAttr.getValue(), depth);
    // The nested count leaves out the root: @a::@b::@c stores a, then 2, then b and c.
    if (auto symbol = attr.dyn_cast<SymbolRefAttr>()) {
      if (code != 7 || !stringAt(reader, symbol.getRootReference().getValue()) ||
          !varIntAt(reader, symbol.getNestedReferences().size()))
        return false;
      for (StringAttr nested : symbol.getNestedReferences())
        if (!stringAt(reader, nested.getValue()))
          return false;
      return true;
    }
    // The handle number is read only to reach the type after it; the type alone is compared.
    if (auto resource = attr.dyn_cast<DenseResourceElementsAttr>()) {
      uint64_t handle = 0;
      return code == 8 && reader.readVarInt(handle, "resource") &&
             typeAt(reader, resource.getType(), depth);
    }
    if (attr.isa<UnknownLoc>())
      return code == 9;
    if (auto loc = attr.dyn_cast<FileLineColLoc>())
      return code == 10 && stringAt(reader, loc.getFilename().getValue()) &&
             varIntAt(reader, loc.getLine()) && varIntAt(reader, loc.getColumn());
    if (auto loc = attr.dyn_cast<NameLoc>()) {
      // A missing child is expected as the unknown location, because the encoding has a child
      // field either way.
      Attribute child = loc.getChildLoc();
      if (!child)
        child = UnknownLoc::get(attr.getContext());
      return code == 11 && stringAt(reader, loc.getName().getValue()) &&
             attributeAt(reader, child, depth);
    }
    if (auto loc = attr.dyn_cast<CallSiteLoc>())
      return code == 12 && attributeAt(reader, Attribute(loc.getCallee()), depth) &&
             attributeAt(reader, Attribute(loc.getCaller()), depth);
    if (auto loc = attr.dyn_cast<FusedLoc>()) {
      if (code != 13)
        return false;
      // One number carries both the metadata entry and the flag for its presence. Without metadata
      // the entry number is not looked at, and the child count follows directly.
      uint64_t metadata = 0;
      bool present = false;
      if (!reader.readVarIntWithFlag(metadata, present, "metadata") ||
          present != static_cast<bool>(loc.getMetadata()))
        return false;
      std::string why;
      if (present && !entryMatches(metadata, loc.getMetadata(), depth + 1, why))
        return false;
      if (!varIntAt(reader, loc.getLocations().size()))
        return false;
      for (Location child : loc.getLocations())
        if (!attributeAt(reader, Attribute(child), depth))
          return false;
      return true;
    }
    // Another kind filed under the builtin dialect: nothing to compare.
    std::span<const uint8_t> rest;
    // Taking the remaining bytes leaves the reader at its end, which entryMatches requires for a
    // match.
    return reader.readBytes(reader.remaining(), rest, "rest");
  }

  bool builtinMatches(tool::ByteReader &reader, Type type, unsigned depth) {
    uint64_t code = 0;
    if (!reader.readVarInt(code, "kind"))
      return false;
    // The signedness takes the two low bits, so a 32-bit integer gives 32 << 2 = 128 plus its
    // signedness value.
    if (auto integer = type.dyn_cast<IntegerType>())
      return code == 0 && varIntAt(reader, (uint64_t(integer.getWidth()) << 2) |
                                               static_cast<uint64_t>(integer.getSignedness()));
    if (type.isa<IndexType>())
      return code == 1;
    if (type.isa<NoneType>())
      return code == 2;
    // The order of the float kinds is part of what is checked, as their codes count up from 3.
    // Kinds 0 to 5 fit below the tuple code 9.
    if (auto fp = type.dyn_cast<FloatType>())
      return code == 3 + static_cast<uint64_t>(fp.getKind());
    if (auto tuple = type.dyn_cast<TupleType>()) {
      if (code != 9 || !varIntAt(reader, tuple.getTypes().size()))
        return false;
      for (Type element : tuple.getTypes())
        if (!typeAt(reader, element, depth))
          return false;
      return true;
    }
    if (auto function = type.dyn_cast<FunctionType>()) {
      if (code != 10 || !varIntAt(reader, function.getInputs().size()))
        return false;
      for (Type input : function.getInputs())
        if (!typeAt(reader, input, depth))
          return false;
      if (!varIntAt(reader, function.getResults().size()))
        return false;
      for (Type result : function.getResults())
        if (!typeAt(reader, result, depth))
          return false;
      return true;
    }
    std::span<const uint8_t> rest;
    return reader.readBytes(reader.remaining(), rest, "rest");
  }

  /// Uses by operations outside the root have no key; only the root's
  /// results can have them, and their order is left unchecked.
  bool hasUseOutsideRoot(ValueRange values) const {
    for (Value value : values)
      for (OpOperand &use : value.getUses())
        if (!opIndex.count(use.getOwner()))
          return true;
    return false;
  }

  // Pairs each use's key, its operation index above its operand number, with its place in the use
  // list. Keys 5, 9, 2 sort to 9, 5, 2, which gives the permutation [1, 0, 2]. A list already
  // descending, such as one with a single use or none, gives nothing. The at call throws for a
  // user outside the root, so hasUseOutsideRoot has to be asked first.
  std::optional<Permutation> expectedOrder(Value value) const {
    std::vector<std::pair<uint64_t, uint64_t>> keyed;
    for (OpOperand &use : value.getUses())
      keyed.push_back(
          {(uint64_t(opIndex.at(use.getOwner())) << 32) | use.getOperandNumber(), keyed.size()});
    bool descending = true;
    for (size_t i = 1; i < keyed.size(); ++i)
      descending &= keyed[i - 1].first > keyed[i].first;
    if (descending)
      return std::nullopt;
    std::sort(keyed.begin(), keyed.end(), [](auto a, auto b) { return a.first > b.first; });
    Permutation perm;
    for (auto [key, position] : keyed)
      perm.push_back(position);
    return perm;
  }

  /// Checks the use-list orders recorded for `values` against their use
  /// lists: exactly the values out of default order are recorded, with
  /// their permutation, in the form the format prescribes.
  bool matchUseLists(size_t opIndex, ValueRange values, tool::IndexRange recorded,
                     const std::string &what) {
    if (hasUseOutsideRoot(values))
      return true;
    // Before version 3 the list stays empty, so any recorded order is a mismatch.
    std::vector<std::pair<uint64_t, Permutation>> expected;
    if (options.version >= 3)
      for (size_t i = 0; i < values.size(); ++i)
        if (std::optional<Permutation> perm = expectedOrder(values[i]))
          expected.push_back({i, std::move(*perm)});
    auto orders = file.useListOrdersIn(recorded);
    if (orders.size() != expected.size())
      return fail(opIndex, what + ": " + std::to_string(orders.size()) +
                               " use-list orders recorded, expected " +
                               std::to_string(expected.size()));
    for (size_t k = 0; k < orders.size(); ++k) {
      const tool::UseListOrder &order = orders[k];
      const auto &[valueIndex, perm] = expected[k];
      auto indices = file.numbersIn(order.indices);
      // Starts as the identity, because the pair form lists only the positions that moved.
      Permutation decoded(perm.size());
      for (size_t j = 0; j < decoded.size(); ++j)
        decoded[j] = j;
      size_t moved = 0;
      for (size_t j = 0; j < perm.size(); ++j)
        moved += perm[j] != j;
      // Fewer than half moved selects the pair form. In [0, 1, 2, 3, 5, 4] two moved and 2 < 3, so
      // the pairs (5, 4) and (4, 5) describe it, each giving the value and then its position. [1,
      // 0, 2] also has two moved, but 2 < 1 fails, so it is listed in full.
      bool pairForm = moved < (perm.size() >> 1);
      if (order.pairForm) {
        for (size_t p = 0; p + 1 < indices.size(); p += 2)
          if (indices[p + 1] < decoded.size())
            decoded[indices[p + 1]] = indices[p];
      } else {
        decoded.assign(indices.begin(), indices.end());
      }
      if (order.valueIndex != valueIndex || decoded != perm || order.pairForm != pairForm)
        return fail(opIndex, what + ": the use-list order of value " + std::to_string(valueIndex) +
                                 " does not match its uses");
    }
    return true;
  }

  // Checks the fields of one record and returns at the first difference. Sizes are compared before
  // elements, because the loops index the file's lists by the IR's counts. Nested operations are
  // not entered here, since run visits each by its own index.
  void matchOperation(size_t index) {
    Operation *op = ops[index];
    const tool::OperationRecord &record = file.operations[index];
    int64_t v = options.version;

    std::string name = file.operationName(record.name);
    if (name != decodedOperationName(op->getName().getStringRef()))
      return (void)fail(index, "named '" + name + "' in the file");
    if (record.fieldMask & 0x80)
      return (void)fail(index, "bit 0x80 of the field mask is set");
    if (!matchLocation(index, record.location, op->getLoc(), "location"))
      return;

    // From version 5 on, properties are stored apart, so only the discardable attributes are
    // expected in the dictionary; otherwise the whole dictionary is.
    bool hasProperties = v >= 5 && op->getPropertiesStorageSize() != 0;
    DictionaryAttr dict =
        hasProperties ? op->getDiscardableAttrDictionary() : op->getAttrDictionary();
    if (dict.size() == 0) {
      if (record.attributes)
        return (void)fail(index, "has an attribute dictionary in the file, expected none");
    } else if (!record.attributes) {
      return (void)fail(index, "has no attribute dictionary in the file");
    } else if (!matchAttribute(index, *record.attributes, dict, "attribute dictionary")) {
      return;
    }
    if (!matchProperties(index, op, record, hasProperties))
      return;

    if (record.resultTypes.size != op->getNumResults())
      return (void)fail(index, std::to_string(record.resultTypes.size) + " results in the file");
    auto resultTypes = file.numbersIn(record.resultTypes);
    for (unsigned i = 0; i < op->getNumResults(); ++i)
      if (!matchType(index, resultTypes[i], op->getResult(i).getType(),
                     "type of result " + std::to_string(i)))
        return;
    // Only the first number is recorded; further results follow it one by one in numberValues.
    if (op->getNumResults() && record.firstResultValue != valueNumbers[op->getResult(0).getImpl()])
      return (void)fail(index, "its first result is value " +
                                   std::to_string(record.firstResultValue) + " in the file");

    if (record.operands.size != op->getNumOperands())
      return (void)fail(index, std::to_string(record.operands.size) + " operands in the file");
    auto operands = file.numbersIn(record.operands);
    for (unsigned i = 0; i < op->getNumOperands(); ++i) {
      // A lookup with operator[] would add a missing value as 0, which could pass for value 0.
      auto found = valueNumbers.find(op->getOperand(i).getImpl());
      if (found == valueNumbers.end() || found->second != operands[i])
        return (void)fail(index, "operand " + std::to_string(i) + " is value " +
                                     std::to_string(operands[i]) + " in the file, expected " +
                                     (found == valueNumbers.end() ? std::string("none")
                                                                  : std::to_string(found->second)));
    }

    if (record.successors.size != op->getNumSuccessors())
      return (void)fail(index, std::to_string(record.successors.size) + " successors in the file");
    auto successors = file.numbersIn(record.successors);
    for (unsigned i = 0; i < op->getNumSuccessors(); ++i) {
      Block *successor = op->getSuccessor(i);
      // A successor is recorded as its position in its region, so [^bb1, ^bb0] gives 1 and 0.
      uint64_t position = 0;
      for (Block &block : *successor->getParent()) {
        if (&block == successor)
          break;
        ++position;
      }
      if (successors[i] != position)
        return (void)fail(index, "successor " + std::to_string(i) + " is block " +
                                     std::to_string(successors[i]) + " in the file");
    }
    if (!matchUseLists(index, op->getResults(), record.useListOrders, "results"))
      return;

    if (record.regions.size != op->getNumRegions())
      return (void)fail(index, std::to_string(record.regions.size) + " regions in the file");
    if (op->getNumRegions()) {
      if (record.isolated != isolated[op])
        return (void)fail(index, std::string("is ") + (record.isolated ? "" : "not ") +
                                     "isolated in the file");
      // A section around the regions needs both isolation and version 2 or later.
      if (record.regionsInSection != (isolated[op] && v >= 2))
        return (void)fail(index, "its regions are framed differently in the file");
    }
    auto regions = file.childrenIn(record.regions);
    for (unsigned r = 0; r < op->getNumRegions(); ++r)
      if (!matchRegion(index, op->getRegion(r), file.regions[regions[r]], r))
        return;
  }

  bool matchProperties(size_t index, Operation *op, const tool::OperationRecord &record,
                       bool hasProperties) {
    // An unregistered operation can have property storage that holds a null attribute, in which
    // case nothing is expected in the file.
    bool expectStored = hasProperties;
    Attribute unregisteredProperties;
    if (hasProperties && !op->isRegistered()) {
      unregisteredProperties = op->getPropertiesStorageAs<Attribute>();
      expectStored = static_cast<bool>(unregisteredProperties);
    }
    if (record.properties.has_value() != expectStored)
      return fail(index, std::string("properties are ") + (record.properties ? "" : "not ") +
                             "stored in the file");
    // Registered operations stop here as well: for them only the presence of properties is
    // compared.
    if (!unregisteredProperties)
      return true;
    // An unregistered operation stores the number of its properties attribute.
    const tool::ByteRange &blob = file.properties[*record.properties];
    std::optional<tool::DecodeError> error;
    tool::ByteReader reader(file.slice(blob), blob.offset, "properties", error);
    uint64_t number = 0;
    if (!reader.readVarInt(number, "the properties attribute") || !reader.atEnd())
      return fail(index, "its properties are not one attribute number");
    return matchAttribute(index, number, unregisteredProperties, "properties attribute");
  }

  bool matchRegion(size_t index, Region &region, const tool::RegionRecord &record, unsigned r) {
    std::string where = "region " + std::to_string(r);
    if (record.blocks.size != region.size())
      return fail(index,
                  where + " has " + std::to_string(record.blocks.size) + " blocks in the file");
    if (region.empty())
      return true;
    if (record.valueCount != regionValueCount[&region] || record.firstValue != regionStart[&region])
      return fail(index, where + " holds values " + std::to_string(record.firstValue) + " + " +
                             std::to_string(record.valueCount) + " in the file");
    auto blocks = file.childrenIn(record.blocks);
    size_t b = 0;
    for (Block &block : region) {
      const tool::BlockRecord &blockRecord = file.blocks[blocks[b]];
      std::string blockWhere = where + " block " + std::to_string(b);
      if (blockRecord.operations.size != block.getNumOperations())
        return fail(index, blockWhere + " has " + std::to_string(blockRecord.operations.size) +
                               " operations in the file");
      // The file must point at the operations by the same pre-order indices that collectOperations
      // gave them.
      auto nested = file.childrenIn(blockRecord.operations);
      size_t i = 0;
      for (Operation &op : block)
        if (nested[i++] != opIndex[&op])
          return fail(index, blockWhere + " lists its operations out of order");
      if (blockRecord.arguments.size != block.getNumArguments())
        return fail(index, blockWhere + " has " + std::to_string(blockRecord.arguments.size) +
                               " arguments in the file");
      auto arguments = file.argumentsIn(blockRecord.arguments);
      for (unsigned a = 0; a < block.getNumArguments(); ++a) {
        BlockArgument arg = block.getArgument(a);
        const tool::BlockArgument &decoded = arguments[a];
        std::string argWhere = blockWhere + " argument " + std::to_string(a);
        if (decoded.value != valueNumbers[arg.getImpl()])
          return fail(index, argWhere + " is value " + std::to_string(decoded.value));
        if (!matchType(index, decoded.type, arg.getType(), argWhere + " type"))
          return false;
        // From version 4 on, an unknown location is left out. The test looks at the argument's own
        // location even under elideLocations, so an argument with a known one still has the field,
        // and matchLocation then expects the unknown location in it.
        bool expectLocation = options.version < 4 || !arg.getLoc().isa<UnknownLoc>();
        if (decoded.location.has_value() != expectLocation)
          return fail(index, argWhere + (decoded.location ? " has" : " lacks") +
                                 " a location in the file");
        if (decoded.location &&
            !matchLocation(index, *decoded.location, arg.getLoc(), argWhere + " location"))
          return false;
      }
      if (!matchUseLists(index, block.getArguments(), blockRecord.useListOrders,
                         blockWhere + " arguments"))
        return false;
      ++b;
    }
    return true;
  }

  // The root and the file are only referred to, so both must outlive the matcher.
  Operation *root;
  const BytecodeFile &file;
  WrittenAs options;
  std::string problem;
  std::vector<Operation *> ops;
  std::unordered_map<Operation *, size_t> opIndex;
  std::unordered_map<Operation *, bool> isolated;
  // Keyed by the address of the value's implementation. Two values can share a number, since
  // sibling and isolated regions reuse ranges.
  std::unordered_map<const void *, uint64_t> valueNumbers;
  std::unordered_map<Region *, uint64_t> regionStart;
  std::unordered_map<Region *, uint64_t> regionValueCount;
};

} // namespace

// Each call builds a new matcher, so nothing carries over between comparisons. The text is empty
// when no difference was found.
std::string findMismatch(Operation *root, const BytecodeFile &file, const WrittenAs &options) {
  return Matcher(root, file, options).run();
}

} // namespace quor::reliability
