#ifndef QUOR_TOOLS_QUORBYTECODE_DUMPFORMATTING_H
#define QUOR_TOOLS_QUORBYTECODE_DUMPFORMATTING_H

#include "BytecodeFile.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace quor::tool {

/// Bytes as "01 AB FF"; past `limit` bytes the rest is shown as " ...".
std::string hexBytes(std::span<const uint8_t> bytes, size_t limit = SIZE_MAX);
/// Text in double quotes, with control bytes, '\\' and '"' escaped as in the
/// textual IR.
std::string quoted(std::string_view text);
/// Text shown as it stands (names, printed attributes), with only control
/// bytes escaped, so that every line of output stays one line.
std::string printable(std::string_view text);
/// `printable` or `quoted` text of something that many entries can refer
/// to, shortened when long, so that output stays proportional to the file.
std::string clipped(std::string_view text);
std::string clippedQuoted(std::string_view text);
/// The text of an attribute or type reference for one line of the IR tree:
/// "#3 loc(unknown)" or "!0 (custom, 2 bytes)", with long text shortened.
std::string entryReference(const BytecodeFile &file, EntryKind kind, uint64_t index);
std::string_view resourceKindName(ResourceKind kind);

void printTextDump(const BytecodeFile &file, bool sectionsOnly, std::ostream &os);
void printJsonDump(const BytecodeFile &file, bool sectionsOnly, std::ostream &os);

} // namespace quor::tool

#endif
