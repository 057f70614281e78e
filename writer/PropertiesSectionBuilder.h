#ifndef QUOR_WRITER_PROPERTIESSECTIONBUILDER_H
#define QUOR_WRITER_PROPERTIESSECTIONBUILDER_H

#include "writer/InternalHeader.h"

#include "quor/IR/Support.h"
#include "writer/EncodingEmitter.h"
#include "yolt/DenseMap.h"
#include "yolt/SmallVector.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quor {
class Operation;
} // namespace quor

namespace quor::bytecode::detail {

struct WriteContext;

/// The properties table: the encoded properties of each operation, stored
/// once per distinct encoding and referred to by index from the operation
/// records. Each stored blob is the encoding preceded by its length.
class PropertiesSectionBuilder {
public:
  explicit PropertiesSectionBuilder(const WriteContext &context) : context(context) {}

  /// Encodes and stores the properties of `op`, which has properties storage,
  /// and returns their index. Returns nothing for an unregistered operation
  /// without a properties attribute. A registered operation must implement
  /// the bytecode interface.
  std::optional<int64_t> emit(Operation *op);
  /// Stores one encoding, unless an equal one is stored, and returns its index.
  int64_t emit(ArrayRef<char> rawProperties);

  /// Appends the table: the number of blobs, then every blob in index order.
  void write(EncodingEmitter &emitter) const;
  size_t size() const { return propertyBlobs.size(); }

private:
  /// The stored blobs; index i is the blob at position i. Each blob's heap
  /// block never moves, so the keys of `blobIndex` stay valid.
  std::vector<std::vector<char>> propertyBlobs;
  /// One operation's encoding while it is built, and then copied out whole;
  /// both are reused, keeping their storage.
  EncodingEmitter scratchEmitter;
  SmallVector<char, 40> scratchBuffer;
  /// The encoding (after the length) of each stored blob, to its index.
  yolt::DenseMap<StringRef, int64_t> blobIndex;

  const WriteContext &context;
};

} // namespace quor::bytecode::detail

#endif
