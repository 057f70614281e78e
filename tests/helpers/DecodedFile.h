#ifndef QUOR_TESTS_HELPERS_DECODEDFILE_H
#define QUOR_TESTS_HELPERS_DECODEDFILE_H

#include "BytecodeDecoder.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quor::test {

/// `bytes` decoded by the project's strict decoder, which checks every field
/// of the format; a refusal fails the test, naming the offset and the field,
/// and gives nothing.
std::optional<tool::BytecodeFile> decodeFile(const std::vector<uint8_t> &bytes);

/// The content of the top-level section `id`; fails the test when the file
/// has none.
std::vector<uint8_t> sectionContent(const tool::BytecodeFile &file, tool::SectionId id);
/// The same for the file `bytes`; fails the test when the decoder refuses it.
std::vector<uint8_t> sectionContent(const std::vector<uint8_t> &bytes, tool::SectionId id);

/// The IDs of the top-level sections in file order.
std::vector<unsigned> sectionIds(const tool::BytecodeFile &file);

} // namespace quor::test

#endif
