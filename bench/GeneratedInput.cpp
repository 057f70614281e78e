/*
 * Generates IR on request and keeps one input at a time in a single slot, which `get` refills when
 * the shape or size differs. The text sizes, the bytecode and its compressed sizes are computed at
 * first request and stored in that input, so they go away with it. Asking for the compressed file
 * sizes obtains the bytecode first, which triggers the write if it has not happened yet. Pointers
 * and views handed out are good only until `get` is called for another input or `release` drops
 * this one.
 */
#include "GeneratedInput.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/BuiltinDialect.h"
#include "yolt/raw_ostream.h"

#include <cstring>
#include <string>
#include <vector>

namespace quor::bench {

namespace {
std::unique_ptr<GeneratedInput> current;
} // namespace

GeneratedInput::GeneratedInput(gen::Shape shape, uint64_t n)
    : shape(shape), size(n), context(std::make_unique<QuorContext>()) {
  // The IR is built in `context`; members are destroyed in reverse order of declaration, so `root`
  // goes before the context.
  root = gen::generate(shape, n, *context);
}

GeneratedInput *GeneratedInput::get(gen::Shape shape, uint64_t n) {
  if (!current || current->shape != shape || current->size != n) {
    // The old IR goes first, so that two large inputs are never alive at once.
    current.reset();
    current.reset(new GeneratedInput(shape, n));
  }
  // An input whose generation failed stays in the slot, so asking for it again yields null without
  // another attempt.
  return current->root ? current.get() : nullptr;
}

void GeneratedInput::release() { current.reset(); }

const GeneratedInput::TextSizes &GeneratedInput::getTextSizes() {
  if (!textSizes) {
    std::string text;
    yolt::raw_string_ostream os(text);
    root->print(os);
    textSizes = TextSizes{text.size(), getCompressedSizes(text)};
  }
  return *textSizes;
}

std::optional<ArrayRef<char>> GeneratedInput::getBlob() const {
  auto *builtin = context->getLoadedDialect<BuiltinDialect>();
  std::optional<AsmDialectResourceHandle> handle = builtin->lookupResource("blob");
  if (!handle)
    return std::nullopt;
  std::optional<BuiltinDialect::Blob> blob = builtin->getBlob(*handle);
  if (!blob)
    return std::nullopt;
  return blob->data;
}

std::optional<ArrayRef<char>> GeneratedInput::getBytecode() {
  if (!bytecode) {
    std::vector<char> bytes;
    {
      yolt::raw_vector_ostream os(bytes);
      BytecodeWriterConfig config("quor-bench");
      // A failed write leaves `bytecode` unset, so the next call tries again.
      if (failed(writeBytecodeToFile(root.get(), os, config)))
        return std::nullopt;
    }
    // Page-aligned, so that blobs are as aligned in memory as in the file
    // and a reader may refer to them where they are.
    bytecode = gen::MappedBuffer::allocate(bytes.size());
    if (!bytecode)
      return std::nullopt;
    std::memcpy(bytecode->data(), bytes.data(), bytes.size());
    bytecodeSize = bytes.size();
  }
  return ArrayRef<char>(bytecode->data(), bytecodeSize);
}

std::optional<CompressedSizes> GeneratedInput::getCompressedFileSizes() {
  if (!compressedFileSizes) {
    std::optional<ArrayRef<char>> file = getBytecode();
    if (!file)
      return std::nullopt;
    compressedFileSizes = getCompressedSizes(StringRef(file->data(), file->size()));
  }
  return compressedFileSizes;
}

} // namespace quor::bench
