#ifndef QUOR_IR_BLOCK_H
#define QUOR_IR_BLOCK_H

#include "quor/IR/IList.h"
#include "quor/IR/Location.h"
#include "quor/IR/Support.h"
#include "quor/IR/Types.h"
#include "quor/IR/Value.h"

#include <vector>

namespace quor {

class Operation;
class Region;

/// A list of operations with arguments, owned by a region. A block owns its
/// operations and arguments.
class Block : public IListNode<Block, Region> {
public:
  using OpListType = IList<Operation, Block>;
  using iterator = OpListType::iterator;
  using reverse_iterator = OpListType::reverse_iterator;

  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  /// Destroys the operations and the arguments; the block must not be in a
  /// region any more.
  ~Block();

  /// The region that holds the block, or null.
  Region *getParent() const { return getListParent(); }
  /// The operation that holds the region of the block, or null.
  Operation *getParentOp() const;
  bool isEntryBlock() const;

  unsigned getNumArguments() const { return static_cast<unsigned>(arguments.size()); }
  BlockArgument getArgument(unsigned index) const { return arguments[index]; }
  ArrayRef<BlockArgument> getArguments() const { return arguments; }
  BlockArgument addArgument(Type type, Location loc);
  void addArguments(ArrayRef<Type> types, ArrayRef<Location> locs);

  OpListType &getOperations() { return operations; }
  iterator begin() const { return operations.begin(); }
  iterator end() const { return operations.end(); }
  reverse_iterator rbegin() const { return operations.rbegin(); }
  reverse_iterator rend() const { return operations.rend(); }
  bool empty() const { return operations.empty(); }
  size_t getNumOperations() const { return operations.size(); }
  Operation &front() const { return operations.front(); }
  Operation &back() const { return operations.back(); }

  /// Appends or inserts an operation that is not in a block; the block takes
  /// ownership of it.
  inline void push_back(Operation *op);
  inline void push_front(Operation *op);
  inline iterator insert(iterator pos, Operation *op);

  /// Unlinks the block from its region and destroys it.
  void erase();

private:
  OpListType operations{this};
  std::vector<BlockArgument> arguments;
};

} // namespace quor

// The inline members that need the whole IR structure.
#include "quor/IR/Operation.h"

#endif
