#ifndef QUOR_BENCH_GENERATEDINPUT_H
#define QUOR_BENCH_GENERATEDINPUT_H

#include "CompressedSizes.h"

#include "generators/IRGenerators.h"
#include "generators/MappedBuffer.h"

#include "quor/IR/Operation.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace quor::bench {

/// The IR of one shape and size with what several benchmarks derive from it,
/// made once outside every timed loop. Only the most recent input is kept, so that benchmarks of
/// one size run back to back without holding the IR of every size at once.
class GeneratedInput {
public:
  /// The input of `shape` and `n`, generated unless it is the current one;
  /// null when generation failed.
  static GeneratedInput *get(gen::Shape shape, uint64_t n);
  /// Drops the current input.
  static void release();

  Operation *getRoot() const { return root.get(); }
  /// The number that per-operation figures divide by: `n`.
  uint64_t getSize() const { return size; }
  struct TextSizes {
    uint64_t textBytes;
    CompressedSizes compressed;
  };
  /// The size of the IR's text, as is and compressed, computed on first use;
  /// the text itself is not kept.
  const TextSizes &getTextSizes();
  /// The bytes of the builtin blob, when the IR has one.
  std::optional<ArrayRef<char>> getBlob() const;
  /// The IR written as bytecode at the newest version, in page-aligned
  /// memory, written on first use; none when the write failed.
  std::optional<ArrayRef<char>> getBytecode();
  /// The sizes of that file compressed, computed on first use; none when
  /// the write failed.
  std::optional<CompressedSizes> getCompressedFileSizes();

private:
  GeneratedInput(gen::Shape shape, uint64_t n);

  gen::Shape shape;
  uint64_t size;
  std::unique_ptr<QuorContext> context;
  OwningOpRef<> root;
  std::optional<TextSizes> textSizes;
  std::optional<CompressedSizes> compressedFileSizes;
  std::optional<gen::MappedBuffer> bytecode;
  size_t bytecodeSize = 0;
};

} // namespace quor::bench

#endif
