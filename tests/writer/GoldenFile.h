#ifndef QUOR_TESTS_WRITER_GOLDENFILE_H
#define QUOR_TESTS_WRITER_GOLDENFILE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quor::test {

/// The bytes held by a golden file: hex digit pairs, with `#` starting a
/// comment that runs to the end of the line.
std::vector<uint8_t> parseGoldenHex(const std::string &text);

/// The bytes of the golden file at `path`; fails the test when it cannot be
/// read.
std::vector<uint8_t> readGoldenFile(const std::filesystem::path &path);

/// Compares `bytes` with the golden file `name` in the golden directory,
/// byte for byte; a difference is reported with the field that holds it.
/// With the environment variable QUOR_UPDATE_GOLDEN=1, a missing or
/// different file is rewritten from `bytes` with the decoder's annotation,
/// and so is a generated file whose annotation has changed; a file that
/// still matches keeps its hand-written comments.
::testing::AssertionResult matchesGoldenFile(const std::vector<uint8_t> &bytes,
                                             const std::string &name, const std::string &title);

} // namespace quor::test

#endif
