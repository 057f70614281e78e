/*
 * Turns operation properties into indices of a deduplicated blob table and frames that table as a
 * section. The overload taking an operation encodes into the scratch members, then hands the bytes
 * to the other overload, which returns the index of an equal blob or stores a new one. An index is
 * a position in `propertyBlobs`, so `write` covers just the blobs emitted before it is called.
 */
#include "writer/PropertiesSectionBuilder.h"

#include "numbering/IRNumberingState.h"
#include "quor/IR/BytecodeOpInterface.h"
#include "quor/IR/Operation.h"
#include "writer/DialectWriter.h"
#include "writer/EncodingEmitter.h"
#include "writer/WriteContext.h"
#include "yolt/raw_ostream.h"

#include <cassert>

using namespace quor;
using namespace quor::bytecode;
using namespace quor::bytecode::detail;

std::optional<int64_t> PropertiesSectionBuilder::emit(Operation *op) {
  if (!op->isRegistered()) {
    Attribute properties = op->getPropertiesStorageAs<Attribute>();
    if (!properties)
      return std::nullopt;
    // The encoding is only the attribute's number, so unregistered operations with the same
    // properties attribute share one blob.
    scratchEmitter.clear();
    scratchEmitter.emitVarInt(context.numbering.getNumber(properties));
  } else {
    // The write stops before any section when the numbering met a
    // registered operation with properties but without the interface.
    BytecodeOpInterface interface = BytecodeOpInterface::getInterfaceFor(op);
    assert(interface && "properties without the bytecode interface are refused before writing");
    scratchEmitter.clear();
    DialectWriter writer = context.makeDialectWriter(scratchEmitter);
    interface.writeProperties(writer);
  }

  // Owned blobs that the encoding only referred to are copied here; stored
  // blobs are never aligned, so the alignment requirement is not kept.
  scratchBuffer.clear();
  yolt::raw_svector_ostream os(scratchBuffer);
  scratchEmitter.writeTo(os);
  return emit(ArrayRef<char>(scratchBuffer.data(), scratchBuffer.size()));
}

int64_t PropertiesSectionBuilder::emit(ArrayRef<char> rawProperties) {
  StringRef encoding(rawProperties.data(), rawProperties.size());
  if (auto it = blobIndex.find(encoding); it != blobIndex.end())
    return it->second;

  uint8_t lengthBytes[EncodingEmitter::kMaxVarIntSize];
  size_t lengthSize = EncodingEmitter::encodeVarInt(rawProperties.size(), lengthBytes);

  int64_t index = static_cast<int64_t>(propertyBlobs.size());
  std::vector<char> &blob = propertyBlobs.emplace_back();
  // The key made below points into this block, so it is taken only after both inserts, when the
  // block has reached its final size.
  blob.reserve(lengthSize + rawProperties.size());
  blob.insert(blob.end(), lengthBytes, lengthBytes + lengthSize);
  blob.insert(blob.end(), rawProperties.begin(), rawProperties.end());
  // The key views the stored copy, since `rawProperties` may lie in `scratchBuffer`, which the
  // next operation overwrites. It skips the length so that lookups can compare bare encodings:
  // with a one-byte length, a 3-byte encoding gives a 4-byte blob and a key starting at offset 1.
  blobIndex.try_emplace(StringRef(blob.data() + lengthSize, rawProperties.size()), index);
  return index;
}

void PropertiesSectionBuilder::write(EncodingEmitter &emitter) const {
  EncodingEmitter propertiesEmitter;
  propertiesEmitter.emitVarInt(propertyBlobs.size());
  // Each blob already begins with its length, so none is emitted here.
  for (const std::vector<char> &blob : propertyBlobs)
    propertiesEmitter.emitBytes(
        ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(blob.data()), blob.size()));
  emitter.emitSection(Section::PropertiesTable, std::move(propertiesEmitter));
}
