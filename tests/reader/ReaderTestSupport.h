#ifndef QUOR_TESTS_READER_READERTESTSUPPORT_H
#define QUOR_TESTS_READER_READERTESTSUPPORT_H

#include "helpers/PrintedText.h"

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::test {

/// How a file is written.
struct WriteOptions {
  int64_t version = 6;
  bool elideLocations = false;
  bool elideResourceData = false;
};

/// Parses `text` into `context`, failing the test on an error; the external
/// resource groups go to `externals` when given.
OwningOpRef<> parseText(QuorContext &context, StringRef text,
                        FallbackAsmResourceMap *externals = nullptr);

/// Writes `op` with `config`; nothing when the writer refuses.
std::optional<std::vector<char>> writeFile(Operation *op, const BytecodeWriterConfig &config);
/// Writes `op`, with the external groups of `externals` when given; nothing
/// when the writer refuses.
std::optional<std::vector<char>> writeFile(Operation *op, const WriteOptions &options,
                                           FallbackAsmResourceMap *externals = nullptr);

/// A read whose failure is expected: the error, and the messages the
/// context received.
struct FailedRead {
  BytecodeReadError error;
  std::vector<std::string> messages;
};

/// Reads `bytes` with `config`, which must fail.
FailedRead readExpectingFailure(ArrayRef<char> bytes, const BytecodeReaderConfig &config);

inline ArrayRef<char> asChars(const std::vector<uint8_t> &bytes) {
  return ArrayRef<char>(reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

} // namespace quor::test

#endif
