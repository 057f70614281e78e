#ifndef QUOR_TESTS_WRITER_GOLDENFIXTURES_H
#define QUOR_TESTS_WRITER_GOLDENFIXTURES_H

#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/BuiltinDialect.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quor::test {

/// Data that a fixture's configuration refers to and that must outlive the
/// write (resource maps, say).
struct FixtureStorage {
  virtual ~FixtureStorage() = default;
};

/// One IR written to golden files at every version, with and without
/// location elision.
struct GoldenFixture {
  std::string name;
  std::string description;
  /// Builds the IR in a context with the test dialects loaded.
  std::function<OwningOpRef<ModuleOp>(QuorContext &)> build;
  /// Adds what the fixture needs to the configuration; may be empty. What it
  /// returns lives until the write is done.
  std::function<std::unique_ptr<FixtureStorage>(QuorContext &, BytecodeWriterConfig &)> configure;
};

/// Every fixture of the golden tests.
const std::vector<GoldenFixture> &getGoldenFixtures();

} // namespace quor::test

#endif
