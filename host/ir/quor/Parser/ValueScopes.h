#ifndef QUOR_PARSER_VALUESCOPES_H
#define QUOR_PARSER_VALUESCOPES_H

#include "quor/IR/Operation.h"
#include "quor/Parser/ChunkedVector.h"
#include "quor/Parser/LibraryLocal.h"
#include "quor/Parser/NumberedNames.h"
#include "quor/Parser/ParserBase.h"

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
/// Definitions are numbered in the order they are made, and each is made in
/// the innermost open scope, so the definitions of a scope and the scopes
/// nested in it follow the point where it opened. A definition is visible
/// in an isolated region exactly when it was made there, at or after the
/// point where the region opened; when a region closes, every definition
/// made since it opened goes out of scope, which a list of closed ranges of
/// definition numbers records.
///
/// A use before the definition gets a placeholder value. Its record keeps
/// the serial of the scope where it was first used; the innermost open scope
/// enclosing that use is then the last scope on the stack whose serial is
/// not greater. A definition replaces the placeholder when it is made in
/// exactly that scope, and is an error otherwise.
class ValueScopes {
public:
  /// `bufferSize` bounds the numbers of names found by number.
  ValueScopes(ParserBase &parser, size_t bufferSize);
  ~ValueScopes();

  /// Opens the scope of a region of an operation named `opName`; `isolated`
  /// when that operation is isolated from above.
  QUOR_LIBRARY_LOCAL void pushRegion(StringRef opName, bool isolated);
  QUOR_LIBRARY_LOCAL void popRegion();

  /// Claims the name of a result group while its operation is parsed, so
  /// that a second definition inside the operation's regions is caught
  /// where it stands. Returns the reservation.
  QUOR_LIBRARY_LOCAL FailureOr<unsigned> reserveResults(StringRef name, const char *loc,
                                                        unsigned count);
  /// Defines a reserved result group: results [first, first + count) of
  /// `op`.
  QUOR_LIBRARY_LOCAL LogicalResult defineResults(unsigned reservation, Operation *op,
                                                 unsigned first);
  QUOR_LIBRARY_LOCAL LogicalResult defineArgument(StringRef name, const char *loc,
                                                  BlockArgument arg);

  /// The value that a use of `name#number` of type `type` refers to; null
  /// after an error.
  QUOR_LIBRARY_LOCAL Value resolveUse(StringRef name, unsigned number, const char *loc, Type type);
  /// A defined value, for the use-list directives after the IR.
  QUOR_LIBRARY_LOCAL Value lookupDefined(StringRef name, unsigned number, const char *loc);

  /// Reports the first use whose value was never defined.
  QUOR_LIBRARY_LOCAL LogicalResult checkAllResolved();

  /// Asks for the use list of `value` to be put in text order once the IR is
  /// complete, because its uses were not created in text order.
  QUOR_LIBRARY_LOCAL void requestOrdering(Value value);
  ArrayRef<Value> getValuesToOrder() const { return valuesToOrder; }

private:
  struct Scope {
    uint64_t serial;
    /// The index of the innermost scope that is the region of an isolated
    /// operation; values of scopes below it are not visible.
    unsigned isolationBase;
    /// The number of the first definition made in the scope.
    unsigned firstDefinition;
    StringRef opName;
  };
  /// One defined name, in 24 bytes: there is one for nearly every value of a
  /// large file. Its text follows from `loc`, where the name is spelled.
  struct Definition {
    static constexpr unsigned kArgument = ~0u;
    const char *loc;
    /// The operation of a result group or the block argument; null while
    /// the group is reserved.
    void *value;
    /// The first result of the group in its operation, or kArgument. While
    /// the group is reserved: the forward references waiting for it, or
    /// kNoWaiting.
    unsigned first;
    unsigned count;
  };
  /// The forward references waiting for one name, listed through the
  /// references in the order they were made.
  struct Waiting {
    unsigned first;
    unsigned last;
  };
  /// A name's slot holds kEmpty, the number of its definition, or
  /// kWaitingBit with the index of its waiting forward references while it
  /// is only used.
  static constexpr unsigned kWaitingBit = 1u << 31;
  static constexpr unsigned kNoWaiting = ~0u;
  struct Placeholder;
  struct ForwardRef;

  QUOR_LIBRARY_LOCAL Value getValue(const Definition &def, unsigned number) const;
  /// The slot of `name`, made empty when it has none.
  QUOR_LIBRARY_LOCAL unsigned &getSlot(StringRef name);
  /// The slot of `name`; null when it has none.
  QUOR_LIBRARY_LOCAL unsigned *findSlot(StringRef name);
  /// The number of the definition of `name`; kEmpty when it has none.
  QUOR_LIBRARY_LOCAL unsigned findDefinition(StringRef name);
  /// Records a new definition of `name`; reports a redefinition. Returns
  /// its number and sets `waiting` to the forward references waiting for
  /// it, or kNoWaiting.
  QUOR_LIBRARY_LOCAL FailureOr<unsigned> addDefinition(StringRef name, const Definition &def,
                                                       unsigned &waiting);
  /// Whether definition `index` is in a region that has closed.
  QUOR_LIBRARY_LOCAL bool isClosed(unsigned index) const;
  bool isOpen(unsigned index, uint64_t serial) const {
    return index < scopes.size() && scopes[index].serial == serial;
  }
  /// Checks that a definition may be used from the current scope.
  QUOR_LIBRARY_LOCAL LogicalResult checkVisible(StringRef name, unsigned number, const char *loc,
                                                unsigned index);
  QUOR_LIBRARY_LOCAL unsigned getEnclosingOpenScope(uint64_t serial) const;
  QUOR_LIBRARY_LOCAL LogicalResult resolveForwardRefs(unsigned waiting, const Definition &def);
  QUOR_LIBRARY_LOCAL static std::string describe(StringRef name, unsigned number);

  ParserBase &parser;
  std::vector<Scope> scopes;
  uint64_t nextSerial = 0;
  /// The slot of every name defined, reserved or used so far. Names as the
  /// printer makes them, `%N` and `%argN`, are found by their number;
  /// others by hashing.
  NumberedNames numberedNames;
  DenseMap<StringRef, unsigned> namedSlots;
  ChunkedVector<Definition> definitions;
  /// The ranges [begin, end) of definition numbers whose regions have
  /// closed, in increasing order and apart.
  std::vector<std::pair<unsigned, unsigned>> closedRanges;
  std::vector<Waiting> waitingLists;
  std::vector<ForwardRef> forwardRefs;
  std::vector<Value> valuesToOrder;
  DenseSet<Value> orderRequested;
};

} // namespace quor::detail

#endif
