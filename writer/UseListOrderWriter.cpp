#include "quor/IR/Operation.h"
#include "writer/BytecodeWriter.h"
#include "writer/OperationFieldFlag.h"

#include <algorithm>
#include <optional>
#include <utility>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

void BytecodeWriter::writeUseListOrders(EncodingEmitter &emitter, uint8_t &flags,
                                        ValueRange range) {
  using Permutation = SmallVector<unsigned, 12>;
  // (value index, permutation from the default order to the current one),
  // in increasing value index.
  SmallVector<std::pair<unsigned, Permutation>, 1> entries;

  for (size_t valueIndex = 0, e = range.size(); valueIndex != e; ++valueIndex) {
    Value value = range[valueIndex];
    // The numbering knows most values to be in default order, which spares
    // a look at their use lists.
    if (!numberingState.mayHaveUseListOrder(value) || value.use_empty() || value.hasOneUse())
      continue;

    // (position in the use list, use key), in use-list order.
    SmallVector<std::pair<unsigned, uint64_t>, 3> useKeys;
    bool inDefaultOrder = true;
    for (OpOperand &use : value.getUses()) {
      // A use by an operation outside the root is not in the file, so the
      // order covers only the uses inside it.
      std::optional<unsigned> ownerNumber = numberingState.lookupNumber(use.getOwner());
      if (!ownerNumber)
        continue;
      uint64_t key = (uint64_t(*ownerNumber) << 32) | use.getOperandNumber();
      if (!useKeys.empty() && useKeys.back().second <= key)
        inDefaultOrder = false;
      useKeys.emplace_back(static_cast<unsigned>(useKeys.size()), key);
    }
    if (inDefaultOrder)
      continue;

    // Keys are distinct, so any sort gives the same order.
    std::sort(useKeys.begin(), useKeys.end(),
              [](const auto &lhs, const auto &rhs) { return lhs.second > rhs.second; });
    Permutation permutation;
    for (const auto &useKey : useKeys)
      permutation.push_back(useKey.first);
    entries.emplace_back(static_cast<unsigned>(valueIndex), std::move(permutation));
  }
  if (entries.empty())
    return;

  flags |= OperationFieldFlag::UseListOrdersPresent;
  // A single value needs neither a count nor an index.
  bool hasMultipleValues = range.size() > 1;
  if (hasMultipleValues)
    emitter.emitVarInt(entries.size());
  for (const auto &[valueIndex, permutation] : entries) {
    if (hasMultipleValues)
      emitter.emitVarInt(valueIndex);

    size_t numUses = permutation.size();
    size_t numMoved = 0;
    for (size_t position = 0; position != numUses; ++position)
      numMoved += permutation[position] != position;
    // Pairs when fewer than half of the uses moved; the flag tells the form.
    if (numMoved < (numUses >> 1)) {
      emitter.emitVarIntWithFlag(2 * numMoved, true);
      for (size_t position = 0; position != numUses; ++position) {
        if (permutation[position] != position) {
          emitter.emitVarInt(permutation[position]);
          emitter.emitVarInt(position);
        }
      }
    } else {
      emitter.emitVarIntWithFlag(numUses, false);
      for (unsigned usePosition : permutation)
        emitter.emitVarInt(usePosition);
    }
  }
}
