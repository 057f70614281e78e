#ifndef QUOR_TESTS_RELIABILITY_RANDOMIRCASE_H
#define QUOR_TESTS_RELIABILITY_RANDOMIRCASE_H

#include "ByteSource.h"
#include "DecodedIRMatch.h"

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"

#include <memory>
#include <string>
#include <vector>

namespace quor::reliability {

/// IR and a writer configuration chosen by a byte string, built through the
/// host API in a context of its own with the test dialects loaded. It
/// reaches every extension point of the writer: dialect encoders (including
/// ones that fail or write before failing), mutable attribute and type kinds,
/// dialect version records and configured dialect versions, registered
/// operations with properties (through the operation, through the dialect,
/// empty, and without an interface), unregistered operations with properties
/// attributes, builtin and dialect resources, external resource printers,
/// attribute and type callbacks, shuffled use lists, successors, block
/// arguments with locations, and isolated and non-isolated regions.
class RandomIRCase {
public:
  struct Options {
    /// Operations are not nested deeper than this.
    unsigned maxDepth = 5;
    /// No more operations than this are built.
    unsigned maxOperations = 200;
    /// Before building, fills the context and the heap with unrelated
    /// entities, so that the IR gets other addresses and hash tables see
    /// other layouts than in a run without it.
    bool scrambleAllocations = false;
  };

  explicit RandomIRCase(ByteSource &source) : RandomIRCase(source, Options()) {}
  RandomIRCase(ByteSource &source, const Options &options);
  ~RandomIRCase();
  RandomIRCase(const RandomIRCase &) = delete;
  RandomIRCase &operator=(const RandomIRCase &) = delete;

  QuorContext &getContext() { return *context; }
  Operation *getRoot() { return module.get(); }
  const BytecodeWriterConfig &getConfig() const { return *config; }
  WrittenAs getWrittenAs() const { return written; }
  /// Whether the configuration or the IR is one the writer must refuse.
  bool mustFail() const { return expectFailure; }
  /// Why the writer must refuse it, for messages.
  const std::string &getFailureReason() const { return failureReason; }

private:
  class Builder;

  // Destroyed from the bottom up: the configuration, then the IR, then the
  // context, and last the data that they refer to.
  std::unique_ptr<std::string> producer;
  std::unique_ptr<FallbackAsmResourceMap> fallbackResources;
  std::vector<std::unique_ptr<std::vector<char>>> blobData;
  std::unique_ptr<QuorContext> context;
  OwningOpRef<ModuleOp> module;
  std::unique_ptr<BytecodeWriterConfig> config;
  WrittenAs written;
  bool expectFailure = false;
  std::string failureReason;
};

} // namespace quor::reliability

#endif
