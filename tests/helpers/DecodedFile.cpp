/*
 * Decodes written bytecode and picks sections out of the result, reporting problems as non-fatal
 * failures, so that callers get an empty value and the test goes on.
 */
#include "helpers/DecodedFile.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

std::optional<tool::BytecodeFile> quor::test::decodeFile(const std::vector<uint8_t> &bytes) {
  tool::DecodeResult result = tool::decodeBytecode(std::span<const uint8_t>(bytes));
  if (!result) {
    ADD_FAILURE() << "the decoder refuses the file at offset " << result.error().offset << ": "
                  << result.error().message;
    return std::nullopt;
  }
  return std::move(*result);
}

// Returns a copy of the bytes of the first section whose ID matches. An empty result can also mean
// a section without content; only the recorded failure tells the two apart.
std::vector<uint8_t> quor::test::sectionContent(const tool::BytecodeFile &file,
                                                tool::SectionId id) {
  for (const tool::SectionInfo &section : file.sections) {
    if (section.id == static_cast<unsigned>(id)) {
      std::span<const uint8_t> content = file.slice(section.content);
      return std::vector<uint8_t>(content.begin(), content.end());
    }
  }
  ADD_FAILURE() << "the file has no " << tool::sectionLabel(static_cast<unsigned>(id));
  return {};
}

std::vector<uint8_t> quor::test::sectionContent(const std::vector<uint8_t> &bytes,
                                                tool::SectionId id) {
  std::optional<tool::BytecodeFile> file = decodeFile(bytes);
  // A refused file has already been reported by decodeFile, so no second failure is added. The
  // copy made by the other overload outlives the local file.
  return file ? sectionContent(*file, id) : std::vector<uint8_t>();
}

std::vector<unsigned> quor::test::sectionIds(const tool::BytecodeFile &file) {
  std::vector<unsigned> ids;
  for (const tool::SectionInfo &section : file.sections)
    ids.push_back(section.id);
  return ids;
}
