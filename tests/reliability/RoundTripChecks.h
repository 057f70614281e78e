#ifndef QUOR_TESTS_RELIABILITY_ROUNDTRIPCHECKS_H
#define QUOR_TESTS_RELIABILITY_ROUNDTRIPCHECKS_H

#include <cstdint>
#include <span>
#include <string>

namespace quor::reliability {

// The checks that the fuzzers run on each input, shared with the tests that
// replay the corpora. Each returns the empty string when the input passes,
// otherwise what went wrong.

/// Random IR from the bytes (RandomIRCase), written with its random
/// configuration. A write the case must fail has to fail with exactly one
/// error and without touching the stream; any other write has to succeed,
/// decode, hold the IR, and give the same bytes a second time.
std::string checkRandomIRWrite(std::span<const uint8_t> bytes);

/// The bytes as textual IR, with the test dialects loaded. A failed parse
/// has to report exactly one error. Parsed IR is written at a version and
/// with options derived from the bytes; the write may only fail because the
/// IR holds what the format cannot store (properties the version cannot
/// hold, names that would read back alike), and otherwise has to decode and
/// hold the IR.
std::string checkParsedTextWrite(std::span<const uint8_t> bytes);

} // namespace quor::reliability

#endif
