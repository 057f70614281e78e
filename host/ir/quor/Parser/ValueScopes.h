#ifndef QUOR_PARSER_VALUESCOPES_H
#define QUOR_PARSER_VALUESCOPES_H

#include "quor/IR/Operation.h"
#include "quor/Parser/NumberedNames.h"
#include "quor/Parser/ParserBase.h"
#include "yolt/LargeAllocation.h"

#include <memory>
#include <vector>

namespace quor::detail {

/// The value names of one parse and where each may be used.
///
/// Names are unique in the whole file. A value defined in a region may be
/// used in that region and the regions nested in it, before or after its
/// definition, but not inside an isolated operation it is defined outside
/// of. Each open region is a scope on a stack; every scope ever opened has a
/// serial number, growing with the order of opening, so a scope is still
/// open exactly when the stack holds its serial at its index.
///
/// A use before the definition gets a placeholder value. Its record keeps
/// the serial of the scope where it was first used; the innermost open scope
/// enclosing that use is then the last scope on the stack whose serial is
/// not greater. A definition replaces the placeholder when it is made in
/// exactly that scope, and is an error otherwise. Nothing needs to happen
/// when a scope closes, so every use and definition costs a lookup and a
/// binary search over the stack.
class ValueScopes {
public:
  /// `bufferSize` bounds the numbers of names found by number.
  ValueScopes(ParserBase &parser, size_t bufferSize);
  ~ValueScopes();

  /// Opens the scope of a region of an operation named `opName`; `isolated`
  /// when that operation is isolated from above.
  void pushRegion(StringRef opName, bool isolated);
  void popRegion();

  /// Claims the name of a result group while its operation is parsed, so
  /// that a second definition inside the operation's regions is caught
  /// where it stands. Returns the reservation.
  FailureOr<unsigned> reserveResults(StringRef name, const char *loc, unsigned count);
  /// Defines a reserved result group: results [first, first + count) of
  /// `op`.
  LogicalResult defineResults(unsigned reservation, Operation *op, unsigned first);
  LogicalResult defineArgument(StringRef name, const char *loc, BlockArgument arg);

  /// The value that a use of `name#number` of type `type` refers to; null
  /// after an error.
  Value resolveUse(StringRef name, unsigned number, const char *loc, Type type);
  /// A defined value, for the use-list directives after the IR.
  Value lookupDefined(StringRef name, unsigned number, const char *loc);

  /// Reports the first use whose value was never defined.
  LogicalResult checkAllResolved();

  /// Asks for the use list of `value` to be put in text order once the IR is
  /// complete, because its uses were not created in text order.
  void requestOrdering(Value value);
  ArrayRef<Value> getValuesToOrder() const { return valuesToOrder; }

private:
  struct Scope {
    uint64_t serial;
    /// The index of the innermost scope that is the region of an isolated
    /// operation; values of scopes below it are not visible.
    unsigned isolationBase;
    StringRef opName;
  };
  struct Definition {
    StringRef name;
    const char *loc;
    /// Results [first, first + count) of op, or the block argument.
    Operation *op;
    Value argument;
    uint64_t scopeSerial;
    /// The record of the name.
    unsigned record;
    unsigned first;
    unsigned count;
    unsigned scopeIndex;
    /// Reserved by an operation that is not built yet.
    bool pending;
  };
  /// What is known of one name: its definition and the forward references
  /// waiting for it, listed through the references in the order they were
  /// made. Plain data, so that the records move as one block as they grow.
  struct NameRecord {
    static constexpr unsigned kUndefined = ~0u;
    static constexpr unsigned kNone = ~0u;
    unsigned definition = kUndefined;
    unsigned firstPending = kNone;
    unsigned lastPending = kNone;
  };
  struct Placeholder;
  struct ForwardRef;

  Value getValue(const Definition &def, unsigned number) const;
  /// The record of `name`, made when it has none.
  NameRecord &getRecord(StringRef name);
  /// The record of `name`; null when it has none.
  NameRecord *findRecord(StringRef name);
  Definition *findDefinition(StringRef name);
  /// Records a new name; reports a redefinition. Returns the definition.
  FailureOr<unsigned> addDefinition(StringRef name, Definition def);
  bool isOpen(unsigned index, uint64_t serial) const {
    return index < scopes.size() && scopes[index].serial == serial;
  }
  /// Checks that a definition may be used from the current scope.
  LogicalResult checkVisible(StringRef name, unsigned number, const char *loc,
                             const Definition &def);
  unsigned getEnclosingOpenScope(uint64_t serial) const;
  LogicalResult resolveForwardRefs(NameRecord &record, const Definition &def);
  static std::string describe(StringRef name, unsigned number);

  ParserBase &parser;
  std::vector<Scope> scopes;
  uint64_t nextSerial = 0;
  /// Every name defined, reserved or used so far. Names as the printer
  /// makes them, `%N` and `%argN`, are found by their number; others by
  /// hashing. Both hold indexes into the list of records.
  NumberedNames numberedNames;
  DenseMap<StringRef, unsigned> namedRecords;
  /// A record and a definition for nearly every value of a large file: on
  /// huge pages, they fault their memory in few steps.
  std::vector<NameRecord, yolt::LargeAllocator<NameRecord>> records;
  std::vector<Definition, yolt::LargeAllocator<Definition>> definitions;
  std::vector<ForwardRef> forwardRefs;
  std::vector<Value> valuesToOrder;
  DenseSet<Value> orderRequested;
};

} // namespace quor::detail

#endif
