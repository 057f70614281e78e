#ifndef QUOR_IR_OPERATION_H
#define QUOR_IR_OPERATION_H

#include "quor/IR/AsmState.h"
#include "quor/IR/Attributes.h"
#include "quor/IR/Block.h"
#include "quor/IR/BuiltinAttributes.h"
#include "quor/IR/Diagnostics.h"
#include "quor/IR/IList.h"
#include "quor/IR/Location.h"
#include "quor/IR/OperationName.h"
#include "quor/IR/Region.h"
#include "quor/IR/Support.h"
#include "quor/IR/Value.h"
#include "quor/IR/ValueRange.h"

#include <cstddef>
#include <cstdint>

namespace quor {

class Operation;
class OperationState;

namespace detail {
class IRArena;
/// Drops every operand of `root` and of the operations nested in it.
void dropUsesWithin(Operation *root);
/// Destroys `first` and the operations that follow it through their next
/// links, with everything nested in them. The operations must not be in a
/// block. Neither function recurses or allocates, so IR can be torn down
/// when memory has run out.
void destroyOperations(Operation *first);
} // namespace detail

/// An operation: a name, operands, results, successors, regions, an
/// attribute dictionary, properties and a location. It lives in one block of
/// its context's arena with its results, operands, successors, regions and
/// properties, so none of them ever moves. An operation owns its regions.
class alignas(16) Operation final : public IListNode<Operation, Block> {
public:
  /// Builds an operation that is in no block; the regions of `state` are
  /// moved into it.
  static Operation *create(const OperationState &state);
  static Operation *create(Location loc, OperationName name, ArrayRef<Type> resultTypes,
                           ValueRange operands, DictionaryAttr attrs, Attribute properties,
                           ArrayRef<Block *> successors, unsigned numRegions);

  /// Unlinks the operation from its block and destroys it with everything
  /// nested in it. Its results must have no uses left outside it.
  void erase();
  /// Unlinks the operation from its block without destroying it.
  void remove();

  OperationName getName() const { return name; }
  bool isRegistered() const { return name.isRegistered(); }
  Location getLoc() const { return location; }
  void setLoc(Location loc) { location = loc; }
  QuorContext *getContext() const { return location.getContext(); }
  /// The registering dialect, or for an unregistered name the loaded
  /// dialect of its namespace; may be null.
  Dialect *getDialect() const;

  /// The block that holds the operation, or null.
  Block *getBlock() const { return getListParent(); }
  Region *getParentRegion() const;
  Operation *getParentOp() const;
  /// Whether this operation is `other` or encloses it.
  bool isAncestor(Operation *other) const;

  // Results.
  unsigned getNumResults() const { return numResults; }
  OpResult getResult(unsigned index) const { return OpResult(getResultStorage() + index); }
  ResultRange getResults() const { return ResultRange(getResultStorage(), numResults); }
  detail::ValueTypeRange<ResultRange> getResultTypes() const { return getResults().getTypes(); }

  // Operands.
  unsigned getNumOperands() const { return numOperands; }
  Value getOperand(unsigned index) const { return getOperandStorage()[index].get(); }
  void setOperand(unsigned index, Value value) { getOperandStorage()[index].set(value); }
  OperandRange getOperands() const { return OperandRange(getOperandStorage(), numOperands); }
  MutableArrayRef<OpOperand> getOpOperands() const {
    return MutableArrayRef<OpOperand>(getOperandStorage(), numOperands);
  }
  OpOperand &getOpOperand(unsigned index) const { return getOperandStorage()[index]; }
  detail::ValueTypeRange<OperandRange> getOperandTypes() const { return getOperands().getTypes(); }

  // Successors.
  unsigned getNumSuccessors() const { return numSuccessors; }
  Block *getSuccessor(unsigned index) const { return getSuccessorStorage()[index]; }
  void setSuccessor(unsigned index, Block *block) { getSuccessorStorage()[index] = block; }
  SuccessorRange getSuccessors() const {
    return SuccessorRange(getSuccessorStorage(), numSuccessors);
  }

  // Regions.
  unsigned getNumRegions() const { return numRegions; }
  Region &getRegion(unsigned index) const { return getRegionStorage()[index]; }
  MutableArrayRef<Region> getRegions() const {
    return MutableArrayRef<Region>(getRegionStorage(), numRegions);
  }

  // Attributes.
  /// The full dictionary: for a registered operation with properties, the
  /// stored dictionary merged with the attributes its properties hold,
  /// sorted; otherwise the stored dictionary.
  DictionaryAttr getAttrDictionary() const {
    if (name.isRegistered() && name.getPropertiesStorageSize())
      return getAttrDictionaryWithInherent();
    return attrs;
  }
  /// The dictionary stored on the operation.
  DictionaryAttr getDiscardableAttrDictionary() const { return attrs; }
  ArrayRef<NamedAttribute> getAttrs() const { return attrs.getValue(); }
  void setAttrs(DictionaryAttr newAttrs);
  /// The stored attribute with this name, else the inherent one; or null.
  Attribute getAttr(StringRef attrName) const;
  template <class AttrT> AttrT getAttrOfType(StringRef attrName) const {
    return getAttr(attrName).template dyn_cast_or_null<AttrT>();
  }
  bool hasAttr(StringRef attrName) const { return static_cast<bool>(getAttr(attrName)); }
  /// Sets a stored attribute; a null value removes it.
  void setAttr(StringAttr attrName, Attribute value);
  void setAttr(StringRef attrName, Attribute value);
  /// Removes a stored attribute; returns its value or null.
  Attribute removeAttr(StringRef attrName);

  // Properties.
  size_t getPropertiesStorageSize() const { return name.getPropertiesStorageSize(); }
  /// The properties storage; null when its size is 0. An unregistered
  /// operation keeps one Attribute there.
  void *getPropertiesStorage() const {
    return getPropertiesStorageSize()
               ? reinterpret_cast<char *>(const_cast<Operation *>(this)) +
                     getPropertiesOffset(name, numResults, numOperands, numSuccessors, numRegions)
               : nullptr;
  }
  template <class T> T &getPropertiesStorageAs() const {
    return *static_cast<T *>(getPropertiesStorage());
  }
  /// The properties as one attribute: for an unregistered operation the
  /// attribute held (possibly null), for a registered one its definition's
  /// conversion (null without one).
  Attribute getPropertiesAsAttribute() const;
  /// Sets the properties from an attribute; on failure reports through
  /// `diag` when given.
  LogicalResult setPropertiesFromAttribute(Attribute attr, InFlightDiagnostic *diag = nullptr);

  template <class Trait> bool hasTrait() const { return name.hasTrait<Trait>(); }
  bool hasTrait(TypeID traitID) const { return name.hasTrait(traitID); }

  // Diagnostics, attached to this operation at its location.
  InFlightDiagnostic emitError(const Twine &message = {});
  InFlightDiagnostic emitWarning(const Twine &message = {});
  InFlightDiagnostic emitRemark(const Twine &message = {});

  /// Prints the operation with everything nested in it, followed by the
  /// `uselists` and `resources` trailers when they have content. An
  /// attribute, type or location nested deeper than kMaxNestingDepth prints
  /// as a marker, and running out of memory stops the text; either is
  /// reported as an error to the context's handler, at the operation that
  /// holds what could not be printed, and the text is then incomplete. With
  /// a state of the caller's, AsmState::hadError tells.
  void print(raw_ostream &os, const OpPrintingFlags &flags = OpPrintingFlags());
  void print(raw_ostream &os, AsmState &state);
  void dump();

  /// Calls `callback` on this operation and every operation nested in it,
  /// in pre-order, without recursion. The callback must not erase
  /// operations.
  void walk(function_ref<void(Operation *)> callback);

private:
  friend class Block;
  friend class Region;
  friend void detail::destroyOperations(Operation *first);

  Operation(Location loc, OperationName name, unsigned numResults, unsigned numOperands,
            unsigned numSuccessors, unsigned numRegions, DictionaryAttr attrs)
      : location(loc), name(name), attrs(attrs), numResults(numResults), numOperands(numOperands),
        numSuccessors(numSuccessors), numRegions(numRegions) {}
  ~Operation() = default;

  /// Sets up the properties `storage` of a new registered operation; when
  /// the initializer throws, frees the operation's `size` bytes and
  /// rethrows.
  void initRegisteredProperties(void *storage, detail::IRArena &arena, size_t size);
  /// Sets the properties of a new operation from an attribute, reporting a
  /// failure; frees the operation and rethrows when that throws.
  void setInitialProperties(Attribute properties);

  detail::OpResultImpl *getResultStorage() const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this) + 1);
  }
  OpOperand *getOperandStorage() const {
    return reinterpret_cast<OpOperand *>(getResultStorage() + numResults);
  }
  Block **getSuccessorStorage() const {
    return reinterpret_cast<Block **>(getOperandStorage() + numOperands);
  }
  Region *getRegionStorage() const {
    return reinterpret_cast<Region *>(getSuccessorStorage() + numSuccessors);
  }
  /// Where the properties lie from the start of an operation with these
  /// parts: after its regions, aligned as the properties need (an
  /// unregistered operation's one Attribute needs less than a definition's
  /// storage).
  static size_t getPropertiesOffset(OperationName name, unsigned numResults, unsigned numOperands,
                                    unsigned numSuccessors, unsigned numRegions) {
    size_t end = sizeof(Operation) + numResults * sizeof(detail::OpResultImpl) +
                 numOperands * sizeof(OpOperand) + numSuccessors * sizeof(Block *) +
                 numRegions * sizeof(Region);
    size_t alignment = name.isRegistered() ? alignof(std::max_align_t) : alignof(Attribute);
    return (end + alignment - 1) & ~(alignment - 1);
  }
  /// The bytes of an operation with these parts.
  static size_t getAllocationSize(OperationName name, unsigned numResults, unsigned numOperands,
                                  unsigned numSuccessors, unsigned numRegions,
                                  size_t propertiesSize) {
    if (propertiesSize)
      return getPropertiesOffset(name, numResults, numOperands, numSuccessors, numRegions) +
             propertiesSize;
    return sizeof(Operation) + numResults * sizeof(detail::OpResultImpl) +
           numOperands * sizeof(OpOperand) + numSuccessors * sizeof(Block *) +
           numRegions * sizeof(Region);
  }

  DictionaryAttr getAttrDictionaryWithInherent() const;
  /// Destroys the operation's own parts and frees it; its regions must be
  /// empty and its operands dropped.
  void deallocate();

  Location location;
  OperationName name;
  DictionaryAttr attrs;
  unsigned numResults;
  unsigned numOperands;
  unsigned numSuccessors;
  unsigned numRegions;
};

raw_ostream &operator<<(raw_ostream &os, Operation &op);

//===----------------------------------------------------------------------===//
// Inline members of the IR classes that need the whole structure.
//===----------------------------------------------------------------------===//

inline Operation *Block::getParentOp() const {
  Region *region = getParent();
  return region ? region->getParentOp() : nullptr;
}

inline void Block::push_back(Operation *op) { operations.push_back(op); }
inline void Block::push_front(Operation *op) { operations.push_front(op); }
inline Block::iterator Block::insert(iterator pos, Operation *op) {
  return operations.insert(pos, op);
}

inline void Region::push_back(Block *block) { blocks.push_back(block); }
inline Region::iterator Region::insert(iterator pos, Block *block) {
  return blocks.insert(pos, block);
}
inline void Region::takeBody(Region &other) { blocks.splice(other.blocks); }

inline Region *Operation::getParentRegion() const {
  Block *block = getBlock();
  return block ? block->getParent() : nullptr;
}

inline Operation *Operation::getParentOp() const {
  Block *block = getBlock();
  return block ? block->getParentOp() : nullptr;
}

inline Operation *detail::OpResultImpl::getOwner() const {
  return hasOwner ? reinterpret_cast<Operation *>(const_cast<OpResultImpl *>(this - index)) - 1
                  : nullptr;
}

inline Operation *Value::getDefiningOp() const {
  return impl->kind == detail::ValueImpl::Kind::OpResult
             ? static_cast<detail::OpResultImpl *>(impl)->getOwner()
             : nullptr;
}

inline Operation *OpResult::getOwner() const { return getImplAsResult()->getOwner(); }

inline Location Value::getLoc() const {
  if (Operation *op = getDefiningOp())
    return op->getLoc();
  return static_cast<detail::BlockArgumentImpl *>(impl)->loc;
}

inline Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp())
    return op->getBlock();
  return static_cast<detail::BlockArgumentImpl *>(impl)->owner;
}

inline Region *Value::getParentRegion() const {
  Block *block = getParentBlock();
  return block ? block->getParent() : nullptr;
}

inline unsigned OpOperand::getOperandNumber() const {
  return static_cast<unsigned>(this - owner->getOpOperands().data());
}

inline SuccessorRange::SuccessorRange(Operation *op) : SuccessorRange(op->getSuccessors()) {}

inline Region::OpIterator Region::OpIterator::beginAt(Block *block) {
  while (block && block->empty())
    block = block->getNextNode();
  return block ? OpIterator(block, &block->front()) : OpIterator();
}

inline Region::OpIterator &Region::OpIterator::operator++() {
  op = op->getNextNode();
  if (!op) {
    block = block->getNextNode();
    *this = beginAt(block);
  }
  return *this;
}

inline Region::OpIterator Region::op_begin() const {
  return OpIterator::beginAt(empty() ? nullptr : &front());
}

inline IteratorRange<Region::OpIterator> Region::getOps() const { return {op_begin(), op_end()}; }

} // namespace quor

#endif
