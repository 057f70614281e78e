/*
 * Builds a module with one operation that refers to `numBytes` of pseudo-random data through a
 * builtin resource. The buffer is mapped first, so that a refusal returns null before the module
 * exists, and is then handed to the `GeneratorDialect`, which keeps the bytes that the resource
 * only points to.
 */
#include "generators/GeneratorDialect.h"
#include "generators/MappedBuffer.h"
#include "generators/ShapeBuilder.h"

#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/Diagnostics.h"

#include <cstring>

namespace quor::gen {

OwningOpRef<> generateBlob(ShapeBuilder &b, uint64_t numBytes) {
  QuorContext &context = b.getContext();
  OpBuilder &builder = b.getBuilder();
  std::optional<MappedBuffer> buffer = MappedBuffer::allocate(numBytes);
  if (!buffer) {
    emitError(builder.getUnknownLoc(),
              "cannot map " + Twine(numBytes) + " bytes for the generated blob");
    return {};
  }

  // Every page is written, so that reading the blob costs what reading real
  // data costs rather than what reading the shared zero page costs.
  MutableArrayRef<char> data =
      context.getOrLoadDialect<GeneratorDialect>()->adoptBuffer(std::move(*buffer));
  SplitMix64 &random = b.getRandom();
  uint64_t offset = 0;
  for (; offset + sizeof(uint64_t) <= numBytes; offset += sizeof(uint64_t)) {
    uint64_t word = random.next();
    std::memcpy(data.data() + offset, &word, sizeof(word));
  }
  // Fills the tail that is shorter than a word, one draw per byte: 20 bytes take two words and
  // then four single bytes.
  for (; offset != numBytes; ++offset)
    data.data()[offset] = static_cast<char>(random.next());

  auto *builtin = context.getOrLoadDialect<BuiltinDialect>();
  AsmDialectResourceHandle handle = builtin->createResource("blob");
  builtin->setBlob(handle, data, b.getOptions().blobAlignment, /*copy=*/false);

  OwningOpRef<> module = b.createModule();
  Type i8 = builder.getI8Type();
  b.create(b.getName("gen.constant"), {}, {i8},
           builder.getDictionaryAttr(
               {builder.getNamedAttr("value", DenseResourceElementsAttr::get(i8, handle))}));
  return module;
}

} // namespace quor::gen
