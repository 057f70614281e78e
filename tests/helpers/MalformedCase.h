#ifndef QUOR_TESTS_HELPERS_MALFORMEDCASE_H
#define QUOR_TESTS_HELPERS_MALFORMEDCASE_H

#include "tool/BytecodeAssembler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace quor::test {

/// A file that a reader must refuse, with the offset and message it must
/// report.
struct MalformedCase {
  std::string name;
  tool::testing::Bytes bytes;
  uint64_t offset;
  std::string message;
};

/// The header of a version 6 file by the producer "test".
inline const tool::testing::Bytes kMalformedCaseHeader = {0x51, 0x55, 0xEF, 0x52, 0x0D,
                                                          't',  'e',  's',  't',  0x00};

/// Where a case expects its error, given the file it assembled.
using ExpectedOffset = std::function<uint64_t(const tool::testing::AssembledFile &)>;

/// A case made by changing one part of the empty module.
inline MalformedCase withParts(std::string name,
                               const std::function<void(tool::testing::FileParts &)> &change,
                               const ExpectedOffset &at, std::string message) {
  tool::testing::FileParts parts;
  change(parts);
  tool::testing::AssembledFile file = tool::testing::assemble(parts);
  return {std::move(name), file.bytes, at(file), std::move(message)};
}

/// The offset `delta` bytes into the content of section `id`.
inline ExpectedOffset in(unsigned id, uint64_t delta) {
  return
      [=](const tool::testing::AssembledFile &file) { return file.contentOffset.at(id) + delta; };
}

} // namespace quor::test

#endif
