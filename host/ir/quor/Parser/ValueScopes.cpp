/*
 * Resolves value names to values while the text is parsed, including names used before their
 * definition. Each name has one slot, which is empty, holds the index of a definition, or holds a
 * marked index of a list of forward references. A use without a finished definition gets a
 * placeholder, and defining the name later moves the uses of each placeholder to the real value. A
 * stack of region scopes, together with the ranges of definitions in closed regions, decides which
 * definitions a use may see. At the end, `checkAllResolved` reports names that were used but not
 * defined.
 */
#include "quor/Parser/ValueScopes.h"

#include <algorithm>

namespace quor::detail {

/// The value that uses refer to until the definition appears: a result
/// that belongs to no operation.
struct ValueScopes::Placeholder : public detail::OpResultImpl {
  Placeholder(Type type, unsigned record) : OpResultImpl(type, 0, nullptr), record(record) {}
  // Index of the forward reference that owns this placeholder, so that `requestOrdering` can get
  // from the value back to its record.
  unsigned record;
};

struct ValueScopes::ForwardRef {
  StringRef name;
  unsigned number;
  /// The first use.
  const char *loc;
  // Allocated separately so that its address, which operands already refer to, stays the same when
  // the vector of references grows.
  std::unique_ptr<Placeholder> placeholder;
  /// The serial of the scope of the first use.
  uint64_t creationSerial;
  /// The isolation scope of the first use.
  unsigned isolationIndex;
  // Kept beside the index because a stack index is reused by later regions, while serials are
  // handed out in rising order.
  uint64_t isolationSerial;
  StringRef isolatedOpName;
  /// The next forward reference waiting for the same name.
  unsigned nextPending = kNoWaiting;
  // Set when ordering is requested on the placeholder, and passed on to the real value on
  // resolution.
  bool needsOrdering = false;
  bool resolved = false;
};

namespace {
// Real results have a defining operation, and block arguments are not results, so only
// placeholders pass both tests.
bool isPlaceholder(Value value) {
  return value.isa<OpResult>() && value.getDefiningOp() == nullptr;
}
} // namespace

ValueScopes::ValueScopes(ParserBase &parser, size_t bufferSize)
    : parser(parser), numberedNames(bufferSize) {
  // The top level, where the root operation stands.
  scopes.push_back({nextSerial++, 0, 0, StringRef()});
}

// Defined here because destroying the forward references needs the complete types above.
ValueScopes::~ValueScopes() = default;

// An isolated region is its own isolation base; any other region inherits the base of its parent.
// `firstDefinition` marks which definitions existed before the region opened.
void ValueScopes::pushRegion(StringRef opName, bool isolated) {
  unsigned index = static_cast<unsigned>(scopes.size());
  unsigned isolationBase = isolated ? index : scopes.back().isolationBase;
  scopes.push_back(
      {nextSerial++, isolationBase, static_cast<unsigned>(definitions.size()), opName});
}

// Closes the definitions made since the region opened. The ranges are half-open, sorted and
// disjoint. With ranges [3, 5) and [6, 7), closing a region that covers 2 to 8 drops both and adds
// [2, 8), or extends an earlier range that ends at 2.
void ValueScopes::popRegion() {
  unsigned begin = scopes.back().firstDefinition;
  unsigned end = static_cast<unsigned>(definitions.size());
  scopes.pop_back();
  if (begin == end)
    return;
  // The ranges of the regions nested in this one lie inside its own.
  while (!closedRanges.empty() && closedRanges.back().first >= begin)
    closedRanges.pop_back();
  if (!closedRanges.empty() && closedRanges.back().second == begin)
    closedRanges.back().second = end;
  else
    closedRanges.emplace_back(begin, end);
}

bool ValueScopes::isClosed(unsigned index) const {
  if (closedRanges.empty() || index >= closedRanges.back().second)
    return false;
  // Finds the first range that starts after `index`; only the one before it can contain the index.
  // With [2, 5) and [7, 9), index 6 is compared with the end 5 and found open.
  auto it = std::upper_bound(
      closedRanges.begin(), closedRanges.end(), index,
      [](unsigned i, const std::pair<unsigned, unsigned> &range) { return i < range.first; });
  return it != closedRanges.begin() && index < std::prev(it)->second;
}

std::string ValueScopes::describe(StringRef name, unsigned number) {
  std::string text = "'" + name.str();
  if (number != 0)
    text += "#" + std::to_string(number);
  return text + "'";
}

// Needs a definition whose `value` is already set. For results, `first` is the operation's result
// number at which the name starts, so a name with first 2 and number 1 means result 3.
Value ValueScopes::getValue(const Definition &def, unsigned number) const {
  if (def.first == Definition::kArgument)
    return Value(static_cast<detail::ValueImpl *>(def.value));
  return static_cast<Operation *>(def.value)->getResult(def.first + number);
}

// Returns the innermost open scope that encloses the scope with this serial, or that scope itself
// if still open. Serials rise from the bottom of the stack to the top. With open serials 0, 1 and
// 5, a use made in the closed scope 3 belongs to scope 1, since scope 5 opened later.
unsigned ValueScopes::getEnclosingOpenScope(uint64_t serial) const {
  auto it = std::upper_bound(scopes.begin(), scopes.end(), serial,
                             [](uint64_t s, const Scope &scope) { return s < scope.serial; });
  return static_cast<unsigned>(it - scopes.begin()) - 1;
}

unsigned &ValueScopes::getSlot(StringRef name) {
  if (unsigned *slot = numberedNames.getSlot(name))
    return *slot;
  return namedSlots.try_emplace(name, NumberedNames::kEmpty).first->second;
}

// Unlike `getSlot`, a lookup here does not add an entry for an unknown name.
unsigned *ValueScopes::findSlot(StringRef name) {
  if (unsigned *slot = numberedNames.getSlot(name))
    return slot;
  auto it = namedSlots.find(name);
  return it == namedSlots.end() ? nullptr : &it->second;
}

// A name that has only been used so far counts as undefined.
unsigned ValueScopes::findDefinition(StringRef name) {
  unsigned *slot = findSlot(name);
  if (!slot || (*slot & kWaitingBit))
    return NumberedNames::kEmpty;
  return *slot;
}

// Puts the new definition in the name's slot and hands any list of forward references to the
// caller through `waiting`, since the slot no longer holds it. A name can be defined only once,
// even if the region of the first definition has closed.
FailureOr<unsigned> ValueScopes::addDefinition(StringRef name, const Definition &def,
                                               unsigned &waiting) {
  unsigned &slot = getSlot(name);
  if (slot != NumberedNames::kEmpty && !(slot & kWaitingBit))
    return parser.emitErrorWithNote(def.loc, "redefinition of value '" + name.str() + "'",
                                    definitions[slot].loc, "first defined here");
  // Definition indices must stay below the marker bit, or the slot would read as a waiting list.
  if (definitions.size() >= kWaitingBit)
    return parser.emitError(def.loc,
                            "more than " + std::to_string(kWaitingBit) + " values are defined");
  waiting = slot == NumberedNames::kEmpty ? kNoWaiting : slot & ~kWaitingBit;
  slot = static_cast<unsigned>(definitions.size());
  definitions.push_back(def);
  return slot;
}

// Registers the name before its operation exists. Until `defineResults` runs, `value` is null and
// `first` holds the waiting list instead of a result number.
FailureOr<unsigned> ValueScopes::reserveResults(StringRef name, const char *loc, unsigned count) {
  unsigned waiting;
  FailureOr<unsigned> index = addDefinition(name, {loc, nullptr, kNoWaiting, count}, waiting);
  if (succeeded(index))
    definitions[*index].first = waiting;
  return index;
}

LogicalResult ValueScopes::defineResults(unsigned reservation, Operation *op, unsigned first) {
  Definition &def = definitions[reservation];
  // Must be read before `first` is overwritten with the result number. The value is also set
  // before resolution, which reads it through `getValue`.
  unsigned waiting = def.first;
  def.value = op;
  def.first = first;
  if (waiting == kNoWaiting)
    return success();
  return resolveForwardRefs(waiting, def);
}

LogicalResult ValueScopes::defineArgument(StringRef name, const char *loc, BlockArgument arg) {
  unsigned waiting;
  FailureOr<unsigned> index =
      addDefinition(name, {loc, arg.getImpl(), Definition::kArgument, 1}, waiting);
  if (failed(index))
    return failure();
  if (waiting == kNoWaiting)
    return success();
  return resolveForwardRefs(waiting, definitions[*index]);
}

LogicalResult ValueScopes::checkVisible(StringRef name, unsigned number, const char *loc,
                                        unsigned index) {
  const Definition &def = definitions[index];
  if (isClosed(index))
    return parser.emitErrorWithNote(
        loc, "use of value '" + name.str() + "' outside the region that defines it", def.loc,
        "defined here");
  const Scope &current = scopes.back();
  // Definitions are numbered in order, so any index below the isolated region's first one was made
  // before that region opened. At the top level that bound is 0 and nothing is rejected.
  if (index < scopes[current.isolationBase].firstDefinition)
    return parser.emitErrorWithNote(loc,
                                    "use of value '" + name.str() +
                                        "' inside isolated operation '" +
                                        scopes[current.isolationBase].opName.str() +
                                        "', which cannot see values defined outside it",
                                    def.loc, "defined here");
  if (number >= def.count)
    return parser.emitErrorWithNote(
        loc,
        "use of result #" + std::to_string(number) + " of '" + name.str() + "', which has only " +
            std::to_string(def.count) + (def.count == 1 ? " result" : " results"),
        def.loc, "defined here");
  return success();
}

// Returns the value itself if it is defined, otherwise a placeholder of the requested type, and a
// null value after reporting an error.
Value ValueScopes::resolveUse(StringRef name, unsigned number, const char *loc, Type type) {
  unsigned *slot = &getSlot(name);
  unsigned waiting = kNoWaiting;
  // The empty slot is tested first, as its content must not be taken for a list or definition
  // index.
  if (*slot == NumberedNames::kEmpty) {
    // The first use of a name not defined yet.
  } else if (*slot & kWaitingBit) {
    waiting = *slot & ~kWaitingBit;
  } else {
    unsigned index = *slot;
    if (failed(checkVisible(name, number, loc, index)))
      return {};
    const Definition &def = definitions[index];
    if (def.value) {
      Value value = getValue(def, number);
      if (value.getType() != type) {
        (void)parser.emitErrorWithNote(loc,
                                       "use of value " + describe(name, number) + " as type '" +
                                           toString(type) + "', but it has type '" +
                                           toString(value.getType()) + "'",
                                       def.loc, "defined here");
        return {};
      }
      return value;
    }
    // The name is reserved but its operation is not built yet, for example when a region of the
    // operation uses its result. Such uses wait in the list kept in `first`.
    waiting = def.first;
  }

  // A use before the definition shares the placeholder of an earlier use
  // that the same definition can satisfy: one whose enclosing open scope is
  // inside the current isolation scope.
  const Scope &current = scopes.back();
  if (waiting != kNoWaiting)
    for (unsigned index = waitingLists[waiting].first; index != kNoWaiting;
         index = forwardRefs[index].nextPending) {
      ForwardRef &ref = forwardRefs[index];
      if (ref.number != number || !isOpen(ref.isolationIndex, ref.isolationSerial) ||
          getEnclosingOpenScope(ref.creationSerial) < current.isolationBase)
        continue;
      if (ref.placeholder->type != type) {
        (void)parser.emitErrorWithNote(loc,
                                       "use of value " + describe(name, number) + " as type '" +
                                           toString(type) + "', but an earlier use has type '" +
                                           toString(ref.placeholder->type) + "'",
                                       ref.loc, "earlier use here");
        return {};
      }
      return Value(ref.placeholder.get());
    }

  unsigned record = static_cast<unsigned>(forwardRefs.size());
  ForwardRef ref;
  ref.name = name;
  ref.number = number;
  ref.loc = loc;
  ref.placeholder = std::make_unique<Placeholder>(type, record);
  ref.creationSerial = current.serial;
  ref.isolationIndex = current.isolationBase;
  ref.isolationSerial = scopes[current.isolationBase].serial;
  ref.isolatedOpName = scopes[current.isolationBase].opName;
  forwardRefs.push_back(std::move(ref));
  // Starts a list for the name. The slot records it if the name is still unknown; a reserved
  // definition keeps its slot and records it in `first`.
  if (waiting == kNoWaiting) {
    waiting = static_cast<unsigned>(waitingLists.size());
    waitingLists.push_back({record, record});
    if (*slot == NumberedNames::kEmpty)
      *slot = kWaitingBit | waiting;
    else
      definitions[*slot].first = waiting;
  } else {
    // Appending at the tail keeps the references in the order of their first uses, so resolution
    // reports the earliest bad one first.
    forwardRefs[waitingLists[waiting].last].nextPending = record;
    waitingLists[waiting].last = record;
  }
  return Value(forwardRefs.back().placeholder.get());
}

// Runs while the scope of the definition is on top of the stack, since that scope is what each use
// is checked against.
LogicalResult ValueScopes::resolveForwardRefs(unsigned waiting, const Definition &def) {
  // The references spell the name as the definition does.
  StringRef name = forwardRefs[waitingLists[waiting].first].name;
  unsigned defScope = static_cast<unsigned>(scopes.size()) - 1;
  for (unsigned index = waitingLists[waiting].first; index != kNoWaiting;
       index = forwardRefs[index].nextPending) {
    ForwardRef &ref = forwardRefs[index];
    if (!isOpen(ref.isolationIndex, ref.isolationSerial))
      return parser.emitErrorWithNote(
          ref.loc,
          "use of value '" + name.str() + "' inside isolated operation '" +
              ref.isolatedOpName.str() + "', which cannot see values defined outside it",
          def.loc, "defined here");
    // A use in a nested region that has since closed maps to the definition's scope and passes. A
    // use made in an outer scope maps to a lower index and fails, because the definition lies in a
    // region inside it.
    if (getEnclosingOpenScope(ref.creationSerial) != defScope)
      return parser.emitErrorWithNote(
          ref.loc, "use of value '" + name.str() + "' outside the region that defines it", def.loc,
          "defined here");
    if (ref.number >= def.count)
      return parser.emitErrorWithNote(ref.loc,
                                      "use of result #" + std::to_string(ref.number) + " of '" +
                                          name.str() + "', which has only " +
                                          std::to_string(def.count) +
                                          (def.count == 1 ? " result" : " results"),
                                      def.loc, "defined here");
    Value value = getValue(def, ref.number);
    if (value.getType() != ref.placeholder->type)
      return parser.emitErrorWithNote(ref.loc,
                                      "use of value " + describe(name, ref.number) + " as type '" +
                                          toString(ref.placeholder->type) +
                                          "', but it is defined with type '" +
                                          toString(value.getType()) + "'",
                                      def.loc, "defined here");

    // Moving the uses one by one from the back keeps their order.
    SmallVector<OpOperand *, 4> uses;
    // The uses are collected first because `set` takes an operand out of the list being walked.
    for (OpOperand &use : Value(ref.placeholder.get()).getUses())
      uses.push_back(&use);
    for (auto it = uses.rbegin(), e = uses.rend(); it != e; ++it)
      (*it)->set(value);
    if (ref.needsOrdering)
      requestOrdering(value);
    ref.resolved = true;
    // Destroyed only now, when no operand refers to it any more.
    ref.placeholder.reset();
  }
  return success();
}

// Does not check visibility, so a directive may name a value inside a closed region. The
// definition must be complete, as the value is read without testing for a reservation.
Value ValueScopes::lookupDefined(StringRef name, unsigned number, const char *loc) {
  unsigned index = findDefinition(name);
  if (index == NumberedNames::kEmpty) {
    (void)parser.emitError(loc, "use-list directive for undefined value '" + name.str() + "'");
    return {};
  }
  const Definition &def = definitions[index];
  if (number >= def.count) {
    (void)parser.emitErrorWithNote(loc,
                                   "use-list directive for result #" + std::to_string(number) +
                                       " of '" + name.str() + "', which has only " +
                                       std::to_string(def.count) +
                                       (def.count == 1 ? " result" : " results"),
                                   def.loc, "defined here");
    return {};
  }
  return getValue(def, number);
}

LogicalResult ValueScopes::checkAllResolved() {
  // References are stored in order of creation, so the error names the earliest unresolved one.
  for (const ForwardRef &ref : forwardRefs)
    if (!ref.resolved)
      return parser.emitError(ref.loc, "use of undefined value " + describe(ref.name, ref.number));
  return success();
}

void ValueScopes::requestOrdering(Value value) {
  if (isPlaceholder(value)) {
    forwardRefs[static_cast<Placeholder *>(value.getImpl())->record].needsOrdering = true;
    return;
  }
  // The set drops repeated requests, while the vector keeps the values in the order they were
  // first requested.
  if (orderRequested.insert(value).second)
    valuesToOrder.push_back(value);
}

} // namespace quor::detail
