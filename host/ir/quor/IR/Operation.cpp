/*
 * Builds, edits and frees operations, each of which lives with its results, operands, successors,
 * regions and properties in one block of the context's arena. `create` sizes the block and
 * constructs its parts in a fixed order, and `deallocate` takes them apart again and must arrive
 * at the same size. `erase` unlinks an operation and passes it to destroyOperations, which first
 * drops every use in the tree and then frees it from the innermost operations outwards. Both
 * passes follow the IR's own links instead of recursing, so deep nesting costs no stack.
 */
#include "quor/IR/Operation.h"

#include "quor/IR/Builders.h"
#include "quor/IR/LazyRegionLoader.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/Walk.h"
#include "quor/IR/detail/IRArena.h"
#include "quor/IR/detail/QuorContextImpl.h"
#include "yolt/raw_ostream.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

namespace quor {

static_assert(alignof(Operation) <= detail::IRArena::kGranule &&
                  alignof(std::max_align_t) <= detail::IRArena::kGranule,
              "the arena aligns an operation's header and its properties");

Operation *Operation::create(const OperationState &state) {
  Operation *op = create(state.location, state.name, state.types, state.operands,
                         state.attributes.getDictionary(state.getContext()), state.propertiesAttr,
                         state.successors, static_cast<unsigned>(state.regions.size()));
  // The other `create` makes regions without a body, so the bodies are handed over from the state
  // once the operation exists.
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i)
    op->getRegion(i).takeBody(*state.regions[i]);
  return op;
}

Operation *Operation::create(Location loc, OperationName name, ArrayRef<Type> resultTypes,
                             ValueRange operands, DictionaryAttr attrs, Attribute properties,
                             ArrayRef<Block *> successors, unsigned numRegions) {
  unsigned numResults = static_cast<unsigned>(resultTypes.size());
  unsigned numOperands = static_cast<unsigned>(operands.size());
  unsigned numSuccessors = static_cast<unsigned>(successors.size());
  size_t propertiesSize = name.getPropertiesStorageSize();
  size_t size =
      getAllocationSize(name, numResults, numOperands, numSuccessors, numRegions, propertiesSize);
  QuorContext *context = loc.getContext();
  // `attrs` is kept non-null, since getAttr and others call into it without a check; no attributes
  // means an empty dictionary.
  if (!attrs)
    attrs = DictionaryAttr::get(context);
  detail::IRArena &arena = context->getImpl().irArena;
  void *memory = arena.allocate(size);
  Operation *op = ::new (memory)
      Operation(loc, name, numResults, numOperands, numSuccessors, numRegions, attrs);
  // The properties are set up first: their initializer is the only part
  // that may throw (when memory runs out), and nothing else needs undoing
  // then.
  if (propertiesSize) {
    // Properties take the last bytes of the block: with a size of 200 and 24 bytes of properties
    // they start at offset 176.
    void *storage = static_cast<char *>(memory) + size - propertiesSize;
    if (name.isRegistered())
      op->initRegisteredProperties(storage, arena, size);
    else
      ::new (storage) Attribute();
  }

  // Built one by one rather than in a loop, which the compiler splits into
  // one loop per field: nearly every operation has one result.
  detail::OpResultImpl *results = op->getResultStorage();
  if (numResults) {
    ::new (results) detail::OpResultImpl(resultTypes[0], 0);
    assert(results[0].getOwner() == op && "a result finds its operation from its number");
    for (unsigned i = 1; i != numResults; ++i)
      ::new (&results[i]) detail::OpResultImpl(resultTypes[i], i);
  }
  OpOperand *operandStorage = op->getOperandStorage();
  for (unsigned i = 0; i != numOperands; ++i)
    ::new (&operandStorage[i]) OpOperand(op, operands[i]);
  // Successors are plain pointers, so `deallocate` has nothing to destroy for them.
  Block **successorStorage = op->getSuccessorStorage();
  for (unsigned i = 0; i != numSuccessors; ++i)
    successorStorage[i] = successors[i];
  Region *regions = op->getRegionStorage();
  for (unsigned i = 0; i != numRegions; ++i)
    ::new (&regions[i]) Region(op);

  // This has to come last: if it throws, it calls `deallocate`, which destroys regions, operands
  // and results and so needs all of them constructed.
  if (properties)
    op->setInitialProperties(properties);
  return op;
}

// Runs while only the header exists. A definition without an initializer gets zeroed bytes.
void Operation::initRegisteredProperties(void *storage, detail::IRArena &arena, size_t size) {
  try {
    if (name.getDefinition()->initProperties)
      name.getDefinition()->initProperties(storage);
    else
      std::memset(storage, 0, name.getPropertiesStorageSize());
  } catch (...) {
    // `deallocate` cannot be used here, as it would destroy results, operands and regions that are
    // not built yet. The properties are not destroyed either, because their initializer did not
    // finish.
    this->~Operation();
    arena.deallocate(this, size);
    throw;
  }
}

// Invalid properties do not make `create` fail: the operation is still returned, and the error is
// the only sign.
void Operation::setInitialProperties(Attribute properties) {
  try {
    InFlightDiagnostic diag = emitError();
    *diag.getDiagnostic() << "invalid properties: ";
    // The diagnostic is opened beforehand so that the setter can add its reason after the prefix;
    // success discards it unreported.
    if (succeeded(setPropertiesFromAttribute(properties, &diag)))
      diag.abandon();
  } catch (...) {
    deallocate();
    throw;
  }
}

// Expects an operation whose regions are empty and whose results are unused. It does not unlink
// the operation from its block; callers do that first.
void Operation::deallocate() {
  for (unsigned i = 0; i != numRegions; ++i) {
    assert(getRegion(i).empty() && "regions are emptied before deallocation");
    getRegion(i).~Region();
  }
  OpOperand *operandStorage = getOperandStorage();
  for (unsigned i = 0; i != numOperands; ++i)
    operandStorage[i].~OpOperand();
  detail::OpResultImpl *results = getResultStorage();
  for (unsigned i = 0; i != numResults; ++i) {
    assert(!results[i].firstUse && "an operation is destroyed while its result is in use");
    results[i].~OpResultImpl();
  }
  // An unregistered operation keeps its properties as a single Attribute, so that is what gets
  // destroyed; a registered one leaves it to its definition, if that has a hook.
  if (void *storage = getPropertiesStorage()) {
    if (!name.isRegistered())
      static_cast<Attribute *>(storage)->~Attribute();
    else if (name.getDefinition()->destroyProperties)
      name.getDefinition()->destroyProperties(storage);
  }
  // The size and the arena are worked out before the destructor runs, because both are read from
  // the header.
  size_t size = getAllocationSize(name, numResults, numOperands, numSuccessors, numRegions,
                                  getPropertiesStorageSize());
  detail::IRArena &arena = getContext()->getImpl().irArena;
  this->~Operation();
  arena.deallocate(this, size);
}

namespace detail {
namespace {
/// Tells the loader of an operation with unread regions that it goes away.
void forgetLazyRegions(QuorContext *context, Operation *op) {
  auto &lazyRegions = context->getImpl().lazyRegions;
  auto it = lazyRegions.find(op);
  if (it == lazyRegions.end())
    return;
  // The loader is copied out first, since erasing the entry invalidates the iterator.
  LazyRegionLoader *loader = it->second;
  lazyRegions.erase(it);
  loader->forget(op);
}

/// The first operation nested in `op`; null when it has none.
Operation *getFirstNested(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      if (!block.empty())
        return &block.front();
  return nullptr;
}

/// The operation after `op` in a pre-order walk of `root`; null at the end.
/// The IR's own links lead the way, so the walk needs no stack.
Operation *getNextWithin(Operation *op, Operation *root) {
  if (Operation *nested = getFirstNested(op))
    return nested;
  // Climbs until something follows: the next operation in the block, then later non-empty blocks
  // of the region, then later regions of the parent. If `root` has the regions {A, B} and {C}, the
  // walk gives root, A, B, C and then null. Stopping at `root` keeps it from straying into the
  // root's siblings.
  for (; op != root; op = op->getParentOp()) {
    if (Operation *next = op->getNextNode())
      return next;
    Block *block = op->getBlock();
    for (Block *later = block->getNextNode(); later; later = later->getNextNode())
      if (!later->empty())
        return &later->front();
    Region *region = block->getParent();
    Operation *parent = region->getParentOp();
    for (unsigned i = region->getRegionNumber() + 1, e = parent->getNumRegions(); i != e; ++i)
      for (Block &later : parent->getRegion(i))
        if (!later.empty())
          return &later.front();
  }
  return nullptr;
}

/// The first operation nested in `op`, after destroying the empty blocks
/// before it; null when nothing is left in `op`.
Operation *takeFirstNested(Operation *op) {
  // Shrinks `op` as it goes, so repeated calls advance: a block emptied by the caller is deleted
  // on the next call.
  for (Region &region : op->getRegions()) {
    while (!region.empty()) {
      Block &block = region.front();
      if (!block.empty())
        return &block.front();
      region.getBlocks().remove(&block);
      delete &block;
    }
  }
  return nullptr;
}
} // namespace

// Includes the operands of `root` itself. Operands stay in place but become null.
void dropUsesWithin(Operation *root) {
  for (Operation *op = root; op; op = getNextWithin(op, root))
    for (OpOperand &operand : op->getOpOperands())
      operand.set(Value());
}

// Frees `first` and every operation linked after it, so the caller must have detached that chain
// from its block.
void destroyOperations(Operation *first) {
  // Drop every use first: afterwards no operand refers to a value that is
  // about to be freed, whatever the order in which operations are freed.
  // Unread regions stay unread.
  for (Operation *root = first; root; root = root->getNextNode())
    dropUsesWithin(root);
  // Each operation is freed once nothing is left in it; its parent is then
  // where the next one to free is found.
  while (Operation *root = first) {
    // The link to the next root is read now, because `root` is gone by the end of this pass.
    first = root->getNextNode();
    QuorContext *context = root->getContext();
    // For a root holding A, which holds B, this descends to B, frees it, returns to A, frees it,
    // and ends with the root.
    for (Operation *op = root;;) {
      if (Operation *nested = takeFirstNested(op)) {
        op = nested;
        continue;
      }
      // An operation with unread regions looks empty and gets here like any other. The loader must
      // hear of it before the memory is released; the two cheap tests spare most operations the
      // lookup.
      if (op->getNumRegions() && context->hasLazyRegions())
        forgetLazyRegions(context, op);
      if (op == root) {
        op->deallocate();
        break;
      }
      // The block outlives `op`, so the parent can still be reached through it after `op` is
      // freed.
      Block *block = op->getBlock();
      block->getOperations().remove(op);
      op->deallocate();
      op = block->getParentOp();
    }
  }
}
} // namespace detail

void Operation::erase() {
  // Without unlinking first, destroyOperations would follow the next-node link and free the later
  // operations of the block too.
  remove();
  detail::destroyOperations(this);
}

// Does nothing for an operation that is in no block. The operation is not freed, so the caller has
// to insert it elsewhere or destroy it.
void Operation::remove() {
  if (Block *block = getBlock())
    block->getOperations().remove(this);
}

Dialect *Operation::getDialect() const {
  if (Dialect *dialect = name.getDialect())
    return dialect;
  return name.getIdentifier().getReferencedDialect();
}

// An operation counts as its own ancestor, and a null `other` gives false.
bool Operation::isAncestor(Operation *other) const {
  for (; other; other = other->getParentOp())
    if (other == this)
      return true;
  return false;
}

//===----------------------------------------------------------------------===//
// Attributes and properties
//===----------------------------------------------------------------------===//

DictionaryAttr Operation::getAttrDictionaryWithInherent() const {
  const OperationDefinition *definition = name.getDefinition();
  if (!definition->populateInherentAttrs)
    return attrs;
  NamedAttrList merged;
  definition->populateInherentAttrs(const_cast<Operation *>(this), merged);
  // Inherent attributes win over stored ones of the same name: inherent {a = 1} with stored {a =
  // 2, b = 3} gives {a = 1, b = 3}.
  for (const NamedAttribute &attr : attrs)
    if (!merged.get(attr.name.getValue()))
      merged.append(attr);
  return merged.getDictionary(getContext());
}

void Operation::setAttrs(DictionaryAttr newAttrs) {
  attrs = newAttrs ? newAttrs : DictionaryAttr::get(getContext());
}

Attribute Operation::getAttr(StringRef attrName) const {
  if (Attribute attr = attrs.get(attrName))
    return attr;
  // The inherent attributes are gathered into a fresh list on each call that gets this far, so
  // they are asked only when the stored dictionary has no such name.
  if (name.isRegistered() && name.getPropertiesStorageSize() &&
      name.getDefinition()->populateInherentAttrs) {
    NamedAttrList inherent;
    name.getDefinition()->populateInherentAttrs(const_cast<Operation *>(this), inherent);
    return inherent.get(attrName);
  }
  return Attribute();
}

// A null `value` removes the attribute. Only the stored dictionary changes, by being rebuilt and
// replaced; properties are left alone.
void Operation::setAttr(StringAttr attrName, Attribute value) {
  NamedAttrList list(attrs);
  if (value)
    list.set(attrName, value);
  else
    list.erase(attrName.getValue());
  attrs = list.getDictionary(getContext());
}

void Operation::setAttr(StringRef attrName, Attribute value) {
  setAttr(StringAttr::get(getContext(), attrName), value);
}

// Returns null and keeps the dictionary as it is when the name is absent; inherent attributes held
// in properties are not removed.
Attribute Operation::removeAttr(StringRef attrName) {
  NamedAttrList list(attrs);
  Attribute removed = list.erase(attrName);
  if (removed)
    attrs = list.getDictionary(getContext());
  return removed;
}

// Null can mean no properties storage, an unregistered operation with none set, or a definition
// that cannot convert them.
Attribute Operation::getPropertiesAsAttribute() const {
  if (!getPropertiesStorageSize())
    return Attribute();
  if (!name.isRegistered())
    return *static_cast<Attribute *>(getPropertiesStorage());
  const OperationDefinition *definition = name.getDefinition();
  return definition->getPropertiesAsAttr
             ? definition->getPropertiesAsAttr(const_cast<Operation *>(this))
             : Attribute();
}

LogicalResult Operation::setPropertiesFromAttribute(Attribute attr, InFlightDiagnostic *diag) {
  // Without storage, a null attribute is accepted as nothing to set, and any other is an error.
  // `diag` may be null, in which case failures are silent.
  if (!getPropertiesStorageSize()) {
    if (!attr)
      return success();
    if (diag)
      *diag << "operation '" << name.getStringRef() << "' has no properties";
    return failure();
  }
  // With no definition to check against, any attribute is stored as given, and null clears the
  // properties.
  if (!name.isRegistered()) {
    *static_cast<Attribute *>(getPropertiesStorage()) = attr;
    return success();
  }
  const OperationDefinition *definition = name.getDefinition();
  if (!definition->setPropertiesFromAttr) {
    if (diag)
      *diag << "operation '" << name.getStringRef()
            << "' cannot take its properties from an attribute";
    return failure();
  }
  return definition->setPropertiesFromAttr(this, attr, diag);
}

//===----------------------------------------------------------------------===//
// Diagnostics and traversal
//===----------------------------------------------------------------------===//

namespace {
// Takes the diagnostic by value and returns it still open, so callers can go on appending to it.
InFlightDiagnostic attachTo(Operation *op, InFlightDiagnostic diag) {
  diag.getDiagnostic()->setOperation(op);
  return diag;
}
} // namespace

InFlightDiagnostic Operation::emitError(const Twine &message) {
  return attachTo(this, quor::emitError(getLoc(), message));
}

InFlightDiagnostic Operation::emitWarning(const Twine &message) {
  return attachTo(this, quor::emitWarning(getLoc(), message));
}

InFlightDiagnostic Operation::emitRemark(const Twine &message) {
  return attachTo(this, quor::emitRemark(getLoc(), message));
}

void Operation::walk(function_ref<void(Operation *)> callback) {
  // The callback runs at the stage before all regions, so an operation is seen before those nested
  // in it.
  detail::walk(this, [&](Operation *op, const WalkStage &stage) {
    if (stage.isBeforeAllRegions())
      callback(op);
  });
}

void Operation::dump() {
  print(yolt::errs());
  yolt::errs().flush();
}

raw_ostream &operator<<(raw_ostream &os, Operation &op) {
  op.print(os);
  return os;
}

} // namespace quor
