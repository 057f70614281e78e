#ifndef QUOR_SHARED_GENERATORS_IRGENERATORS_H
#define QUOR_SHARED_GENERATORS_IRGENERATORS_H

#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "quor/IR/Support.h"

#include <cstdint>
#include <optional>

namespace quor::gen {

/// The synthetic IR shapes. Every shape is a `builtin.module` root; `n`
/// counts the operations nested in it, except for `Blob`, where it counts
/// the bytes of the blob.
enum class Shape {
  /// One block of `n` operations, each with one result and (after the first
  /// two) two operands taken from recent values, its own file-line-column
  /// location and most sharing one small attribute dictionary.
  Flat,
  /// Functions holding loops holding multi-block regions with arguments and
  /// branches, three to four regions deep; isolated functions (by trait or by
  /// their contents) beside loops that use values from outside.
  Nested,
  /// Operations carrying many distinct attributes and types: integers of
  /// every width, floats, strings, arrays, dictionaries, symbol references,
  /// opaque attributes and types, tuples, function types, varied locations.
  Attrs,
  /// Values with many uses whose use lists are put out of their default
  /// order, a few moved uses for some values, fully shuffled for others.
  UseLists,
  /// One operation referring to one builtin blob resource of `n` bytes,
  /// filled with pseudo-random data and referenced without copying.
  Blob,
  /// Registered, isolated functions of `kOpsPerFunction` operations each
  /// (the function, its arithmetic on its two arguments and its return;
  /// the last one may be smaller), side by side in the module body: what a
  /// reader can leave unread until a function is needed.
  Functions,
};

inline constexpr Shape kAllShapes[] = {Shape::Flat,     Shape::Nested, Shape::Attrs,
                                       Shape::UseLists, Shape::Blob,   Shape::Functions};

/// The operations of one function of `Shape::Functions`, itself included.
inline constexpr uint64_t kOpsPerFunction = 100;

/// The lower-case name of a shape, as used in benchmark names.
StringRef getShapeName(Shape shape);
/// The shape with this name, if any.
std::optional<Shape> parseShape(StringRef name);

struct GeneratorOptions {
  /// The whole IR follows from the seed: equal seeds give equal IR.
  uint64_t seed = 0x5EED;
  /// Operands are taken from this many most recent values (at least 1).
  unsigned operandWindow = 16;
  /// Uses of each shared value in `UseLists` (at least 2).
  unsigned usesPerValue = 16;
  /// Alignment of the blob in `Blob`; a power of two.
  uint32_t blobAlignment = 64;
  /// File-line-column and other locations; without them every location is
  /// unknown.
  bool withLocations = true;
};

/// Builds the IR of `shape` with `n` operations (or blob bytes) in `context`,
/// which must outlive it. Returns null, after reporting an error on the
/// context, when the options are out of range or the blob memory cannot be
/// mapped.
OwningOpRef<> generate(Shape shape, uint64_t n, QuorContext &context,
                       GeneratorOptions options = {});

} // namespace quor::gen

#endif
