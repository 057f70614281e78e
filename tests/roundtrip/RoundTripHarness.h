#ifndef QUOR_TESTS_ROUNDTRIP_ROUNDTRIPHARNESS_H
#define QUOR_TESTS_ROUNDTRIP_ROUNDTRIPHARNESS_H

#include "quor/Bytecode/BytecodeReader.h"
#include "quor/Bytecode/BytecodeWriter.h"
#include "quor/IR/AsmResources.h"
#include "quor/IR/Operation.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::roundtrip {

/// The settings that every input is written with in turn.
struct WriteSettings {
  int64_t version = 6;
  bool elideLocations = false;
  bool elideResourceData = false;
  std::string producer = "round trip";

  std::string describe() const;
  bool operator==(const WriteSettings &other) const = default;
};

/// Versions 0 to 6, each with every combination of the two elision flags.
std::vector<WriteSettings> allWriteSettings();

/// How much of the round trip holds for an input.
enum class Fidelity {
  /// `print(read(write(x)))` is the canonical text of `x`, and writing what
  /// was read gives the same bytes again.
  Exact,
  /// The IR's text before the `resources` trailer matches; writing what was
  /// read and reading that again reaches a fixed point. For IR whose
  /// dialects keep state that a fresh reading context does not have.
  IRText,
  /// The read either fails cleanly or reaches the same fixed point. For
  /// files holding entries that configured callbacks wrote in a form of
  /// their own, which no reader knows.
  ReadOrFail,
};

/// One input of the round trip: IR in a context of its own and what its
/// writes need.
struct Subject {
  /// Keeps the IR, its context and whatever the configuration refers to
  /// alive.
  std::shared_ptr<void> owner;
  Operation *root = nullptr;
  /// External resource groups: printed in the expected text and written
  /// by every write; may be null.
  FallbackAsmResourceMap *externalResources = nullptr;
  /// Further settings for each write, applied after the write settings so
  /// that they may override them; may be empty. What it returns lives as
  /// long as the configuration.
  std::function<std::shared_ptr<void>(BytecodeWriterConfig &)> configure;
  /// A configuration of the input's own, used for the first write with the
  /// version and flags of the settings put in; may be null.
  const BytecodeWriterConfig *ownConfig = nullptr;
  /// The settings the input was made for, if it was: at any others the
  /// writer may refuse it.
  std::optional<WriteSettings> ownSettings;
  Fidelity fidelity = Fidelity::Exact;
};

/// Makes the same input anew on each call.
using SubjectFactory = std::function<Subject()>;

/// A context with every dialect an input may use: the test dialects, the
/// dialect of the IR generators and the example plugin's dialect.
std::unique_ptr<QuorContext> makeContext();

/// A subject parsed from textual IR; a parse failure fails the test.
Subject parseSubject(const std::string &text, const std::string &name);

/// Sets the location of every operation and block argument to unknown.
void stripLocations(Operation *root);

/// The canonical text with the `resources` trailer as a read of a file
/// written without resource data prints it: entries only keep their key and
/// kind, so dialect groups print nothing and external groups print empty.
std::string withoutResourceData(const std::string &text);

/// The canonical text without its `uselists` trailer: a file below version
/// 3 holds no use-list orders, so every use list reads back in the order
/// the text gives by default.
std::string withoutUseLists(const std::string &text);

/// The text before the `resources` trailer.
std::string withoutResourcesTrailer(const std::string &text);

/// One file read in a fresh context, with the external groups it holds.
struct ReadBack {
  std::unique_ptr<QuorContext> context = makeContext();
  FallbackAsmResourceMap externalResources;
  OwningOpRef<> root;
  BytecodeReadError error;

  /// The canonical text of what was read, trailers included.
  std::string print();
};

/// Reads `bytes`; `root` is null and `error` set when the read failed.
std::unique_ptr<ReadBack> readBytes(const std::vector<uint8_t> &bytes);

/// Writes `make()` with `settings`, reads it back and prints it, and writes
/// what was read again, checking what the subject's fidelity promises.
/// Versions below 5 may refuse IR with properties they cannot hold; that is
/// a success. The first file written is stored in `file` when given.
::testing::AssertionResult checkRoundTrip(const SubjectFactory &make, const WriteSettings &settings,
                                          std::vector<uint8_t> *file = nullptr);

/// `checkRoundTrip` at every write setting; each failure is reported with
/// `name` and the settings.
void expectRoundTripAtAllSettings(const std::string &name, const SubjectFactory &make);

} // namespace quor::roundtrip

#endif
