#ifndef QUOR_SHARED_GENERATORS_SHAPEBUILDER_H
#define QUOR_SHARED_GENERATORS_SHAPEBUILDER_H

#include "generators/IRGenerators.h"
#include "generators/SplitMix64.h"

#include "quor/IR/Builders.h"

#include <cstdint>
#include <vector>

namespace quor::gen {

/// What every shape generator builds with: the builder, the seeded random
/// sequence, the location source and a count of the operations created.
class ShapeBuilder {
public:
  ShapeBuilder(QuorContext &context, const GeneratorOptions &options);

  QuorContext &getContext() const { return context; }
  OpBuilder &getBuilder() { return builder; }
  SplitMix64 &getRandom() { return random; }
  const GeneratorOptions &getOptions() const { return options; }

  /// A file-line-column location on a line of its own, or the unknown
  /// location when locations are off.
  Location nextLocation();
  /// The name `text`, looked up once by the caller and reused.
  OperationName getName(StringRef text) { return OperationName(text, &context); }
  DictionaryAttr getEmptyDictionary() const { return emptyDictionary; }

  /// Creates an operation at the insertion point.
  Operation *create(OperationName name, ArrayRef<Value> operands, ArrayRef<Type> resultTypes,
                    DictionaryAttr attrs = {}, ArrayRef<Block *> successors = {},
                    unsigned numRegions = 0);
  Operation *create(Location loc, OperationName name, ArrayRef<Value> operands,
                    ArrayRef<Type> resultTypes, DictionaryAttr attrs = {},
                    ArrayRef<Block *> successors = {}, unsigned numRegions = 0);

  /// A module with an empty body, with the insertion point at its end. The
  /// module itself is not counted.
  OwningOpRef<> createModule();

  /// Operations created so far.
  uint64_t getNumCreated() const { return numCreated; }

private:
  QuorContext &context;
  const GeneratorOptions &options;
  OpBuilder builder;
  SplitMix64 random;
  StringAttr fileName;
  DictionaryAttr emptyDictionary;
  unsigned nextLine = 1;
  uint64_t numCreated = 0;
};

/// The most recent values of a block, from which operands are taken.
class RecentValues {
public:
  explicit RecentValues(unsigned capacity) : capacity(capacity) { values.reserve(capacity); }

  void push(Value value);
  bool empty() const { return values.empty(); }
  /// One of the values, chosen at random.
  Value pick(SplitMix64 &random) const { return values[random.below(values.size())]; }

private:
  unsigned capacity;
  unsigned next = 0;
  std::vector<Value> values;
};

// The generators of the shapes, one per file.
OwningOpRef<> generateFlat(ShapeBuilder &builder, uint64_t numOps);
OwningOpRef<> generateNested(ShapeBuilder &builder, uint64_t numOps);
OwningOpRef<> generateAttrs(ShapeBuilder &builder, uint64_t numOps);
OwningOpRef<> generateUseLists(ShapeBuilder &builder, uint64_t numOps);
OwningOpRef<> generateBlob(ShapeBuilder &builder, uint64_t numBytes);
OwningOpRef<> generateFunctions(ShapeBuilder &builder, uint64_t numOps);

} // namespace quor::gen

#endif
