#ifndef QUOR_IR_REGION_H
#define QUOR_IR_REGION_H

#include "quor/IR/IList.h"
#include "quor/IR/Support.h"

#include <iterator>

namespace quor {

class Block;
class Operation;
class QuorContext;

/// A list of blocks, owned by an operation (or held on its own while an
/// operation is being built). A region owns its blocks.
class Region {
public:
  using BlockListType = IList<Block, Region>;
  using iterator = BlockListType::iterator;
  using reverse_iterator = BlockListType::reverse_iterator;

  explicit Region(Operation *container = nullptr) : container(container) {}
  ~Region();
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;

  /// The operation that holds the region, or null.
  Operation *getParentOp() const { return container; }
  QuorContext *getContext() const;
  /// The index of the region within its operation.
  unsigned getRegionNumber() const;

  BlockListType &getBlocks() { return blocks; }
  iterator begin() const { return blocks.begin(); }
  iterator end() const { return blocks.end(); }
  reverse_iterator rbegin() const { return blocks.rbegin(); }
  reverse_iterator rend() const { return blocks.rend(); }
  bool empty() const { return blocks.empty(); }
  size_t size() const { return blocks.size(); }
  Block &front() const { return blocks.front(); }
  Block &back() const { return blocks.back(); }

  /// Appends a block that is not in a region; the region takes ownership.
  inline void push_back(Block *block);
  inline iterator insert(iterator pos, Block *block);
  /// Appends a new empty block.
  Block &emplaceBlock();
  /// Moves every block of `other` to the end of this region.
  inline void takeBody(Region &other);

  /// Whether this region is `other` or encloses it.
  bool isAncestor(Region *other) const;

  /// Iterates over the operations of all blocks of a region, in order.
  class OpIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Operation;
    using difference_type = std::ptrdiff_t;
    using pointer = Operation *;
    using reference = Operation &;

    OpIterator() = default;
    OpIterator(Block *block, Operation *op) : block(block), op(op) {}
    /// The first operation of the first non-empty block from `block` on.
    static OpIterator beginAt(Block *block);

    Operation &operator*() const { return *op; }
    Operation *operator->() const { return op; }
    OpIterator &operator++();
    OpIterator operator++(int) {
      OpIterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const OpIterator &other) const { return op == other.op; }
    bool operator!=(const OpIterator &other) const { return op != other.op; }

  private:
    Block *block = nullptr;
    Operation *op = nullptr;
  };

  IteratorRange<OpIterator> getOps() const;
  OpIterator op_begin() const;
  OpIterator op_end() const { return OpIterator(); }

private:
  friend class Operation;
  BlockListType blocks{this};
  Operation *container;
};

} // namespace quor

// The inline members that need the whole IR structure.
#include "quor/IR/Operation.h"

#endif
