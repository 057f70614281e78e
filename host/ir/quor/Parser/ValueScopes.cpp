#include "quor/Parser/ValueScopes.h"

#include <algorithm>

namespace quor::detail {

/// The value that uses refer to until the definition appears: a result
/// that belongs to no operation.
struct ValueScopes::Placeholder : public detail::OpResultImpl {
  Placeholder(Type type, unsigned record) : OpResultImpl(type, 0, nullptr), record(record) {}
  unsigned record;
};

struct ValueScopes::ForwardRef {
  StringRef name;
  unsigned number;
  /// The first use.
  const char *loc;
  std::unique_ptr<Placeholder> placeholder;
  /// The serial of the scope of the first use.
  uint64_t creationSerial;
  /// The isolation scope of the first use.
  unsigned isolationIndex;
  uint64_t isolationSerial;
  StringRef isolatedOpName;
  /// The next forward reference waiting for the same name.
  unsigned nextPending = NameRecord::kNone;
  bool needsOrdering = false;
  bool resolved = false;
};

namespace {
bool isPlaceholder(Value value) {
  return value.isa<OpResult>() && value.getDefiningOp() == nullptr;
}
} // namespace

ValueScopes::ValueScopes(ParserBase &parser, size_t bufferSize)
    : parser(parser), numberedNames(bufferSize) {
  // The top level, where the root operation stands.
  scopes.push_back({nextSerial++, 0, StringRef()});
}

ValueScopes::~ValueScopes() = default;

void ValueScopes::pushRegion(StringRef opName, bool isolated) {
  unsigned index = static_cast<unsigned>(scopes.size());
  unsigned isolationBase = isolated ? index : scopes.back().isolationBase;
  scopes.push_back({nextSerial++, isolationBase, opName});
}

void ValueScopes::popRegion() { scopes.pop_back(); }

std::string ValueScopes::describe(StringRef name, unsigned number) {
  std::string text = "'" + name.str();
  if (number != 0)
    text += "#" + std::to_string(number);
  return text + "'";
}

Value ValueScopes::getValue(const Definition &def, unsigned number) const {
  if (def.op)
    return def.op->getResult(def.first + number);
  return def.argument;
}

unsigned ValueScopes::getEnclosingOpenScope(uint64_t serial) const {
  auto it = std::upper_bound(scopes.begin(), scopes.end(), serial,
                             [](uint64_t s, const Scope &scope) { return s < scope.serial; });
  return static_cast<unsigned>(it - scopes.begin()) - 1;
}

ValueScopes::NameRecord &ValueScopes::getRecord(StringRef name) {
  unsigned *slot = numberedNames.getSlot(name);
  if (!slot)
    slot = &namedRecords.try_emplace(name, NumberedNames::kEmpty).first->second;
  if (*slot == NumberedNames::kEmpty) {
    *slot = static_cast<unsigned>(records.size());
    records.emplace_back();
  }
  return records[*slot];
}

ValueScopes::NameRecord *ValueScopes::findRecord(StringRef name) {
  if (unsigned *slot = numberedNames.getSlot(name))
    return *slot == NumberedNames::kEmpty ? nullptr : &records[*slot];
  auto it = namedRecords.find(name);
  return it == namedRecords.end() ? nullptr : &records[it->second];
}

ValueScopes::Definition *ValueScopes::findDefinition(StringRef name) {
  NameRecord *record = findRecord(name);
  if (!record || record->definition == NameRecord::kUndefined)
    return nullptr;
  return &definitions[record->definition];
}

FailureOr<unsigned> ValueScopes::addDefinition(StringRef name, Definition def) {
  NameRecord &record = getRecord(name);
  if (record.definition != NameRecord::kUndefined)
    return parser.emitErrorWithNote(def.loc, "redefinition of value '" + name.str() + "'",
                                    definitions[record.definition].loc, "first defined here");
  record.definition = static_cast<unsigned>(definitions.size());
  def.record = static_cast<unsigned>(&record - records.data());
  definitions.push_back(def);
  return record.definition;
}

FailureOr<unsigned> ValueScopes::reserveResults(StringRef name, const char *loc, unsigned count) {
  unsigned index = static_cast<unsigned>(scopes.size()) - 1;
  return addDefinition(
      name, {name, loc, nullptr, Value(), scopes.back().serial, 0, 0, count, index, true});
}

LogicalResult ValueScopes::defineResults(unsigned reservation, Operation *op, unsigned first) {
  Definition &def = definitions[reservation];
  def.op = op;
  def.first = first;
  def.pending = false;
  NameRecord &record = records[def.record];
  if (record.firstPending == NameRecord::kNone)
    return success();
  return resolveForwardRefs(record, def);
}

LogicalResult ValueScopes::defineArgument(StringRef name, const char *loc, BlockArgument arg) {
  unsigned index = static_cast<unsigned>(scopes.size()) - 1;
  if (failed(addDefinition(name,
                           {name, loc, nullptr, arg, scopes.back().serial, 0, 0, 1, index, false})))
    return failure();
  const Definition &def = definitions.back();
  NameRecord &record = records[def.record];
  if (record.firstPending == NameRecord::kNone)
    return success();
  return resolveForwardRefs(record, def);
}

LogicalResult ValueScopes::checkVisible(StringRef name, unsigned number, const char *loc,
                                        const Definition &def) {
  if (!isOpen(def.scopeIndex, def.scopeSerial))
    return parser.emitErrorWithNote(
        loc, "use of value '" + name.str() + "' outside the region that defines it", def.loc,
        "defined here");
  const Scope &current = scopes.back();
  if (def.scopeIndex < current.isolationBase)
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

Value ValueScopes::resolveUse(StringRef name, unsigned number, const char *loc, Type type) {
  if (const Definition *found = findDefinition(name)) {
    const Definition &def = *found;
    if (failed(checkVisible(name, number, loc, def)))
      return {};
    if (!def.pending) {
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
  }

  // A use before the definition shares the placeholder of an earlier use
  // that the same definition can satisfy: one whose enclosing open scope is
  // inside the current isolation scope.
  const Scope &current = scopes.back();
  NameRecord &nameRecord = getRecord(name);
  for (unsigned index = nameRecord.firstPending; index != NameRecord::kNone;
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
  if (nameRecord.firstPending == NameRecord::kNone)
    nameRecord.firstPending = record;
  else
    forwardRefs[nameRecord.lastPending].nextPending = record;
  nameRecord.lastPending = record;
  return Value(forwardRefs.back().placeholder.get());
}

LogicalResult ValueScopes::resolveForwardRefs(NameRecord &record, const Definition &def) {
  StringRef name = def.name;
  unsigned defScope = static_cast<unsigned>(scopes.size()) - 1;
  for (unsigned index = record.firstPending; index != NameRecord::kNone;
       index = forwardRefs[index].nextPending) {
    ForwardRef &ref = forwardRefs[index];
    if (!isOpen(ref.isolationIndex, ref.isolationSerial))
      return parser.emitErrorWithNote(
          ref.loc,
          "use of value '" + name.str() + "' inside isolated operation '" +
              ref.isolatedOpName.str() + "', which cannot see values defined outside it",
          def.loc, "defined here");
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
    for (OpOperand &use : Value(ref.placeholder.get()).getUses())
      uses.push_back(&use);
    for (auto it = uses.rbegin(), e = uses.rend(); it != e; ++it)
      (*it)->set(value);
    if (ref.needsOrdering)
      requestOrdering(value);
    ref.resolved = true;
    ref.placeholder.reset();
  }
  record.firstPending = record.lastPending = NameRecord::kNone;
  return success();
}

Value ValueScopes::lookupDefined(StringRef name, unsigned number, const char *loc) {
  const Definition *found = findDefinition(name);
  if (!found) {
    (void)parser.emitError(loc, "use-list directive for undefined value '" + name.str() + "'");
    return {};
  }
  const Definition &def = *found;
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
  if (orderRequested.insert(value).second)
    valuesToOrder.push_back(value);
}

} // namespace quor::detail
