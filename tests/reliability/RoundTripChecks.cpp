/*
 * Takes one fuzz input through the writer and the decoder and answers with the first problem
 * found, or with an empty string. One check builds IR and a configuration from the bytes; the
 * other parses them as text and derives its write options from their hash, so that replaying an
 * input picks the same ones. A write that fails goes to checkFailure, and one that succeeds goes
 * to decodeAndMatch.
 */
#include "RoundTripChecks.h"

#include "DecodedIRMatch.h"
#include "RandomIRCase.h"
#include "helpers/CapturedWrite.h"

#include "dialects/TestDialects.h"

#include "BytecodeDecoder.h"

#include "quor/IR/Diagnostics.h"
#include "quor/Parser/Parser.h"

namespace quor::reliability {

namespace {

/// Decodes a written file and compares it with the IR.
std::string decodeAndMatch(Operation *root, const test::CapturedWrite &write,
                           const WrittenAs &written) {
  tool::DecodeResult decoded = tool::decodeBytecode(write.bytes);
  if (!decoded)
    return "the file does not decode at offset " + std::to_string(decoded.error().offset) + ": " +
           decoded.error().message;
  std::string mismatch = findMismatch(root, *decoded, written);
  // An empty mismatch is passed on without the prefix, since callers take any text as a problem.
  return mismatch.empty() ? mismatch : "the file does not hold the IR: " + mismatch;
}

std::string checkFailure(const test::CapturedWrite &write) {
  if (write.succeeded)
    return "the write succeeded";
  if (write.streamCalls != 0 || !write.bytes.empty())
    return "a failed write reached the stream";
  // No error at all is as wrong as two. checkParsedTextWrite also relies on this count when it
  // reads the first error.
  if (write.getErrors().size() != 1)
    return "a failed write reported " + std::to_string(write.getErrors().size()) + " errors";
  return "";
}

// This is 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^64.
uint64_t hashBytes(std::span<const uint8_t> bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes)
    hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

} // namespace

std::string checkRandomIRWrite(std::span<const uint8_t> bytes) {
  ByteSource source(bytes);
  RandomIRCase irCase(source);
  test::CapturedWrite first = test::captureWrite(irCase.getRoot(), irCase.getConfig());
  if (irCase.mustFail()) {
    std::string problem = checkFailure(first);
    return problem.empty() ? problem
                           : problem + " (expected a failure: " + irCase.getFailureReason() + ")";
  }
  if (!first.succeeded)
    return "the write failed: " + first.describeFirstError();
  if (!first.diagnostics.empty())
    return "a successful write reported a diagnostic";
  if (std::string problem = decodeAndMatch(irCase.getRoot(), first, irCase.getWrittenAs());
      !problem.empty())
    return problem;
  // Writes the same IR with the same configuration object, which catches output that depends on
  // what the first write left behind.
  test::CapturedWrite second = test::captureWrite(irCase.getRoot(), irCase.getConfig());
  if (!second.succeeded || second.bytes != first.bytes)
    return "a second write gave other bytes";
  return "";
}

std::string checkParsedTextWrite(std::span<const uint8_t> bytes) {
  QuorContext context;
  test::loadTestDialects(context);
  unsigned parseErrors = 0;
  context.setDiagnosticHandler(
      [&](Diagnostic &diag) { parseErrors += diag.getSeverity() == DiagnosticSeverity::Error; });
  FallbackAsmResourceMap externalResources;
  OwningOpRef<> root =
      parseSourceString(StringRef(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                        &context, "fuzz.quor", &externalResources);
  if (!root)
    return parseErrors == 1 ? ""
                            : "a failed parse reported " + std::to_string(parseErrors) + " errors";
  if (parseErrors)
    return "a successful parse reported an error";

  uint64_t hash = hashBytes(bytes);
  WrittenAs written;
  // Versions 0 to 6 are covered. A hash of 261, for example, gives version 2 (261 % 7), elided
  // locations (bit 8 is 1) and no elided resource data flag (bit 9 is 0).
  written.version = static_cast<int64_t>(hash % 7);
  written.elideLocations = (hash >> 8) & 1;
  BytecodeWriterConfig config(externalResources, "fuzz");
  config.setDesiredBytecodeVersion(written.version);
  config.setElideLocations(written.elideLocations);
  config.setElideResourceDataFlag((hash >> 9) & 1);

  test::CapturedWrite write = test::captureWrite(root.get(), config);
  if (write.succeeded)
    return decodeAndMatch(root.get(), write, written);
  // Even an excusable failure has to keep to these rules. Passing them also means that there is
  // exactly one error to read below.
  if (std::string problem = checkFailure(write); !problem.empty())
    return problem;
  // Parsed IR can hold what the format cannot store: properties of an
  // operation without a bytecode interface, properties of an unregistered
  // operation below version 5, below version 5 a discardable attribute
  // named like an inherent one, and names that would read back as others
  // ("x." as "x").
  std::string error = write.getErrors()[0];
  // The version conditions keep the excuse narrow: at version 5 or 6 the same two messages count
  // as problems.
  bool unstorable =
      error == "operation has properties but does not implement the bytecode interface" ||
      (written.version < 5 && error.find("has properties, which version") != std::string::npos) ||
      (written.version < 5 &&
       error.find("named like one its properties hold") != std::string::npos) ||
      error.find("would be stored alike") != std::string::npos ||
      error.find("would read back as") != std::string::npos;
  return unstorable ? "" : "the write failed: " + error;
}

} // namespace quor::reliability
