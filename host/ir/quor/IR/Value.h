#ifndef QUOR_IR_VALUE_H
#define QUOR_IR_VALUE_H

#include "quor/IR/Location.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"

#include <cassert>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace quor {

class Block;
class OpOperand;
class Operation;
class QuorContext;
class Region;

namespace detail {
/// The state shared by results and block arguments: the type and the head
/// of the use list.
class ValueImpl {
public:
  enum class Kind : uint8_t { OpResult, BlockArgument };

  ValueImpl(Type type, Kind kind, unsigned index, bool hasOwner = false)
      : type(type), kind(kind), hasOwner(hasOwner), index(index) {}
  ValueImpl(const ValueImpl &) = delete;
  ValueImpl &operator=(const ValueImpl &) = delete;

  Type type;
  OpOperand *firstUse = nullptr;
  Kind kind;
  /// For a result: whether it lies in an operation (see OpResultImpl).
  bool hasOwner = false;
  /// The result number or the argument number.
  unsigned index;
};

/// A result. The results of an operation lie in order right after it, so
/// the owner follows from the result number and is not stored. A result
/// made without an owner stands on its own (for a value defined later) and
/// has no defining operation.
class OpResultImpl : public ValueImpl {
public:
  OpResultImpl(Type type, unsigned index, Operation *owner)
      : ValueImpl(type, Kind::OpResult, index, owner != nullptr) {}
  /// A result that lies in an operation.
  OpResultImpl(Type type, unsigned index) : ValueImpl(type, Kind::OpResult, index, true) {}
  /// Defined in Operation.h, with the layout of an operation.
  inline Operation *getOwner() const;
};

class BlockArgumentImpl : public ValueImpl {
public:
  BlockArgumentImpl(Type type, unsigned index, Block *owner, Location loc)
      : ValueImpl(type, Kind::BlockArgument, index), owner(owner), loc(loc) {}
  Block *owner;
  Location loc;
};
} // namespace detail

/// Iterates over the uses of a value, from its first use.
class ValueUseIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OpOperand;
  using difference_type = std::ptrdiff_t;
  using pointer = OpOperand *;
  using reference = OpOperand &;

  explicit ValueUseIterator(OpOperand *use = nullptr) : use(use) {}

  OpOperand &operator*() const { return *use; }
  OpOperand *operator->() const { return use; }
  ValueUseIterator &operator++();
  ValueUseIterator operator++(int) {
    ValueUseIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const ValueUseIterator &other) const { return use == other.use; }
  bool operator!=(const ValueUseIterator &other) const { return use != other.use; }

private:
  OpOperand *use;
};

/// A handle to an SSA value: an operation result or a block argument. The
/// members that need the whole IR structure are defined in Operation.h.
class Value {
public:
  using use_iterator = ValueUseIterator;

  constexpr Value(detail::ValueImpl *impl = nullptr) : impl(impl) {}

  bool operator==(Value other) const { return impl == other.impl; }
  bool operator!=(Value other) const { return impl != other.impl; }
  explicit operator bool() const { return impl != nullptr; }

  template <class U> bool isa() const {
    assert(impl && "isa<> on a null value");
    return U::classof(*this);
  }
  template <class U> U cast() const {
    assert(isa<U>() && "cast<> to an incompatible value kind");
    return U(impl);
  }
  template <class U> U dyn_cast() const { return isa<U>() ? U(impl) : U(); }
  template <class U> U dyn_cast_or_null() const { return impl && isa<U>() ? U(impl) : U(); }
  static bool classof(Value) { return true; }

  Type getType() const { return impl->type; }
  void setType(Type type) { impl->type = type; }
  QuorContext *getContext() const { return getType().getContext(); }

  /// The location of the defining operation, or of the block argument.
  Location getLoc() const;
  /// The operation that defines a result; null for a block argument.
  inline Operation *getDefiningOp() const;
  /// The region in which the value is defined (null when its operation or
  /// block is not in one).
  Region *getParentRegion() const;
  Block *getParentBlock() const;

  use_iterator use_begin() const { return use_iterator(impl->firstUse); }
  use_iterator use_end() const { return use_iterator(); }
  IteratorRange<use_iterator> getUses() const { return {use_begin(), use_end()}; }
  OpOperand *getFirstUse() const { return impl->firstUse; }
  bool use_empty() const { return impl->firstUse == nullptr; }
  bool hasOneUse() const;

  /// Reorders the use list: the new position i holds the use that was at
  /// position indices[i]. `indices` must be a permutation of the positions.
  void shuffleUseList(ArrayRef<unsigned> indices);

  void print(raw_ostream &os) const;

  const void *getAsOpaquePointer() const { return impl; }
  static Value getFromOpaquePointer(const void *pointer) {
    return Value(static_cast<detail::ValueImpl *>(const_cast<void *>(pointer)));
  }
  detail::ValueImpl *getImpl() const { return impl; }

protected:
  detail::ValueImpl *impl;
};

/// A result of an operation.
class OpResult : public Value {
public:
  using Value::Value;

  static bool classof(Value value) {
    return value.getImpl()->kind == detail::ValueImpl::Kind::OpResult;
  }

  inline Operation *getOwner() const;
  unsigned getResultNumber() const { return impl->index; }

private:
  detail::OpResultImpl *getImplAsResult() const {
    return static_cast<detail::OpResultImpl *>(impl);
  }
};

/// An argument of a block.
class BlockArgument : public Value {
public:
  using Value::Value;

  static bool classof(Value value) {
    return value.getImpl()->kind == detail::ValueImpl::Kind::BlockArgument;
  }

  Block *getOwner() const { return getImplAsArgument()->owner; }
  unsigned getArgNumber() const { return impl->index; }
  Location getLoc() const { return getImplAsArgument()->loc; }
  void setLoc(Location loc) { getImplAsArgument()->loc = loc; }

private:
  detail::BlockArgumentImpl *getImplAsArgument() const {
    return static_cast<detail::BlockArgumentImpl *>(impl);
  }
};

/// One operand of an operation: a use of a value. Uses of a value form a
/// list; a new use is linked at its front. Operands never move in memory.
class OpOperand {
public:
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;

  Value get() const { return Value(value); }
  /// Makes this operand use `newValue` (null drops the use).
  void set(Value newValue) {
    removeFromUseList();
    value = newValue.getImpl();
    insertIntoUseList();
  }
  Operation *getOwner() const { return owner; }
  unsigned getOperandNumber() const;
  OpOperand *getNextOperandUsingThisValue() const { return nextUse; }

private:
  friend class Operation;
  friend class Value;

  OpOperand(Operation *owner, Value initial) : value(initial.getImpl()), owner(owner) {
    insertIntoUseList();
  }
  ~OpOperand() { removeFromUseList(); }

  void insertIntoUseList() {
    if (!value)
      return;
    nextUse = value->firstUse;
    if (nextUse)
      nextUse->back = &nextUse;
    back = &value->firstUse;
    value->firstUse = this;
  }
  void removeFromUseList() {
    if (!value)
      return;
    *back = nextUse;
    if (nextUse)
      nextUse->back = back;
    nextUse = nullptr;
    back = nullptr;
  }

  detail::ValueImpl *value;
  OpOperand *nextUse = nullptr;
  OpOperand **back = nullptr;
  Operation *owner;
};

inline ValueUseIterator &ValueUseIterator::operator++() {
  use = use->getNextOperandUsingThisValue();
  return *this;
}

inline bool Value::hasOneUse() const {
  return impl->firstUse && !impl->firstUse->getNextOperandUsingThisValue();
}

raw_ostream &operator<<(raw_ostream &os, Value value);

} // namespace quor

namespace yolt {
template <class T> struct DenseMapInfo<T, std::enable_if_t<std::is_base_of_v<quor::Value, T>>> {
  static T getEmptyKey() {
    return T(static_cast<quor::detail::ValueImpl *>(DenseMapInfo<void *>::getEmptyKey()));
  }
  static T getTombstoneKey() {
    return T(static_cast<quor::detail::ValueImpl *>(DenseMapInfo<void *>::getTombstoneKey()));
  }
  static unsigned getHashValue(T value) {
    return DenseMapInfo<const void *>::getHashValue(value.getAsOpaquePointer());
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};
} // namespace yolt

template <> struct std::hash<quor::Value> {
  size_t operator()(quor::Value value) const {
    return yolt::hashPointer(value.getAsOpaquePointer());
  }
};

#endif
