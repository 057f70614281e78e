/*
 * Gives indexed, non-owning views over the results, operands, block arguments and successors that
 * belong to IR objects, or over plain arrays of values. Each view is a base pointer and a count,
 * so copying one is cheap, but the underlying storage must outlive it. ResultRange and
 * OperandRange convert to ValueRange, which erases the element type and remembers it as a kind to
 * index correctly. Except for successors, iteration goes through a shared iterator that calls the
 * range's operator[], and type views wrap a range and read each value's type on access. Indexing
 * does no bounds checks.
 */
#ifndef QUOR_IR_VALUERANGE_H
#define QUOR_IR_VALUERANGE_H

#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "quor/IR/Value.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace quor {

class Block;
class Operation;

namespace detail {
/// A random-access iterator over a range that is indexed by position.
template <class RangeT, class ValueT> class IndexedRangeIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = ValueT;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = ValueT;

  IndexedRangeIterator() = default;
  // Holds its own copy of the range, so the iterator stays usable after the range object is gone,
  // as long as the underlying storage remains.
  IndexedRangeIterator(RangeT range, size_t index) : range(range), index(index) {}

  ValueT operator*() const { return range[index]; }
  // A negative offset converts to size_t and the sum wraps back: index 3 with offset -1 reads
  // element 2.
  ValueT operator[](difference_type offset) const { return range[index + offset]; }
  IndexedRangeIterator &operator++() {
    ++index;
    return *this;
  }
  IndexedRangeIterator operator++(int) {
    IndexedRangeIterator old = *this;
    ++index;
    return old;
  }
  IndexedRangeIterator &operator--() {
    --index;
    return *this;
  }
  IndexedRangeIterator operator--(int) {
    IndexedRangeIterator old = *this;
    --index;
    return old;
  }
  IndexedRangeIterator &operator+=(difference_type n) {
    index += n;
    return *this;
  }
  IndexedRangeIterator &operator-=(difference_type n) {
    index -= n;
    return *this;
  }
  IndexedRangeIterator operator+(difference_type n) const {
    return IndexedRangeIterator(range, index + n);
  }
  IndexedRangeIterator operator-(difference_type n) const {
    return IndexedRangeIterator(range, index - n);
  }
  // Both positions become signed before the subtraction, so a backward distance comes out
  // negative: index 2 minus index 5 is -3.
  difference_type operator-(const IndexedRangeIterator &other) const {
    return static_cast<difference_type>(index) - static_cast<difference_type>(other.index);
  }
  // Compares positions alone, so both iterators must come from the same range.
  bool operator==(const IndexedRangeIterator &other) const { return index == other.index; }
  bool operator!=(const IndexedRangeIterator &other) const { return index != other.index; }
  bool operator<(const IndexedRangeIterator &other) const { return index < other.index; }

private:
  RangeT range;
  size_t index = 0;
};

/// The types of the values of a range, in order.
template <class RangeT> class ValueTypeRange {
public:
  // Adapts the range so that the iterator's range[index] yields a type instead of a value.
  struct TypeAt {
    RangeT range;
    Type operator[](size_t index) const { return range[index].getType(); }
  };
  using iterator = IndexedRangeIterator<TypeAt, Type>;

  explicit ValueTypeRange(RangeT range) : range(range) {}
  iterator begin() const { return iterator(TypeAt{range}, 0); }
  iterator end() const { return iterator(TypeAt{range}, range.size()); }
  size_t size() const { return range.size(); }
  bool empty() const { return range.size() == 0; }
  Type operator[](size_t index) const { return range[index].getType(); }
  // Copies the types out, so the vector does not follow a later Value::setType, whereas the view
  // itself does.
  operator std::vector<Type>() const { return std::vector<Type>(begin(), end()); }

private:
  RangeT range;
};
} // namespace detail

/// The results of an operation.
class ResultRange {
public:
  using iterator = detail::IndexedRangeIterator<ResultRange, OpResult>;

  ResultRange() = default;
  ResultRange(detail::OpResultImpl *base, size_t count) : base(base), count(count) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Steps by whole OpResultImpl objects, relying on the results of an operation lying in order
  // next to each other.
  OpResult operator[](size_t index) const { return OpResult(base + index); }
  OpResult front() const { return (*this)[0]; }
  // The range must not be empty, since count - 1 would wrap to the largest size_t.
  OpResult back() const { return (*this)[count - 1]; }
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, count); }

  detail::ValueTypeRange<ResultRange> getTypes() const {
    return detail::ValueTypeRange<ResultRange>(*this);
  }
  detail::ValueTypeRange<ResultRange> getType() const { return getTypes(); }
  detail::OpResultImpl *getBase() const { return base; }

private:
  detail::OpResultImpl *base = nullptr;
  size_t count = 0;
};

/// The operand values of an operation.
class OperandRange {
public:
  using iterator = detail::IndexedRangeIterator<OperandRange, Value>;

  OperandRange() = default;
  OperandRange(const OpOperand *base, size_t count) : base(base), count(count) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // Reads the operand at the time of the call, so a later OpOperand::set shows through an existing
  // range.
  Value operator[](size_t index) const { return base[index].get(); }
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, count); }

  detail::ValueTypeRange<OperandRange> getTypes() const {
    return detail::ValueTypeRange<OperandRange>(*this);
  }
  detail::ValueTypeRange<OperandRange> getType() const { return getTypes(); }
  const OpOperand *getBase() const { return base; }

private:
  const OpOperand *base = nullptr;
  size_t count = 0;
};

/// A non-owning range of values: results, operands, block arguments or a
/// plain array of values.
class ValueRange {
public:
  using iterator = detail::IndexedRangeIterator<ValueRange, Value>;

  ValueRange() = default;
  ValueRange(ResultRange results)
      : base(results.getBase()), count(results.size()), kind(Kind::Results) {}
  ValueRange(OperandRange operands)
      : base(operands.getBase()), count(operands.size()), kind(Kind::Operands) {}
  ValueRange(ArrayRef<BlockArgument> arguments)
      : base(arguments.data()), count(arguments.size()), kind(Kind::Arguments) {}
  // Leaves kind at its default, Values, which matches an array of plain handles.
  ValueRange(ArrayRef<Value> values) : base(values.data()), count(values.size()) {}
  ValueRange(const SmallVectorImpl<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  ValueRange(const std::vector<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  // A range of one that refers to the caller's handle instead of copying it. A range built from a
  // temporary is valid only until the end of that full expression.
  ValueRange(const Value &value) : ValueRange(ArrayRef<Value>(value)) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  // The base pointer is untyped, so kind must pick the real element type before the index is
  // applied; the element sizes differ, and a wrong cast would land between elements.
  Value operator[](size_t index) const {
    switch (kind) {
    case Kind::Results:
      // The index is added while the pointer is still an OpResultImpl pointer, and only then does
      // it become a ValueImpl pointer. Index 2 thus skips two full results.
      return Value(static_cast<detail::OpResultImpl *>(const_cast<void *>(base)) + index);
    case Kind::Operands:
      return static_cast<const OpOperand *>(base)[index].get();
    case Kind::Arguments:
      // Copies just the Value part of the handle, which loses nothing because BlockArgument adds
      // no fields of its own.
      return static_cast<const BlockArgument *>(base)[index];
    case Kind::Values:
      break;
    }
    return static_cast<const Value *>(base)[index];
  }
  Value front() const { return (*this)[0]; }
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, count); }

  detail::ValueTypeRange<ValueRange> getTypes() const {
    return detail::ValueTypeRange<ValueRange>(*this);
  }

private:
  // Tells which element type base points to. A new kind needs its own case in operator[], or it
  // would be read as an array of Value.
  enum class Kind { Values, Results, Operands, Arguments };

  const void *base = nullptr;
  size_t count = 0;
  Kind kind = Kind::Values;
};

/// The successor blocks of an operation.
class SuccessorRange {
public:
  using iterator = Block *const *;

  SuccessorRange() = default;
  explicit SuccessorRange(Operation *op);
  SuccessorRange(Block *const *base, size_t count) : base(base), count(count) {}

  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Block *operator[](size_t index) const { return base[index]; }
  // The blocks are stored as a plain pointer array, so raw pointers serve as iterators. A default
  // range has begin and end both null and loops zero times.
  iterator begin() const { return base; }
  iterator end() const { return base + count; }

private:
  Block *const *base = nullptr;
  size_t count = 0;
};

} // namespace quor

#endif
