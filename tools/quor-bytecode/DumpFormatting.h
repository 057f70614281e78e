#ifndef QUOR_TOOLS_QUORBYTECODE_DUMPFORMATTING_H
#define QUOR_TOOLS_QUORBYTECODE_DUMPFORMATTING_H

#include "BytecodeFile.h"
#include "SectionTable.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
/// A file offset in decimal, or with `hex` as in docs/format.md: "0x3B".
std::string formatOffset(uint64_t offset, bool hex);

/// The same texts appended to `out`, for output that is built in one buffer
/// rather than from a string per piece.
inline void appendNumber(std::string &out, uint64_t value) {
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
void appendHexBytes(std::string &out, std::span<const uint8_t> bytes, size_t limit = SIZE_MAX);
void appendQuoted(std::string &out, std::string_view text);
void appendPrintable(std::string &out, std::string_view text);
void appendClipped(std::string &out, std::string_view text);
void appendEntryReference(std::string &out, const BytecodeFile &file, EntryKind kind,
                          uint64_t index);
void appendOffset(std::string &out, uint64_t offset, bool hex);

struct TextDumpStyle {
  bool hexOffsets = false;
};
/// The section table alone, as `dump --sections` prints it.
void printSectionTable(const std::vector<SectionInfo> &sections, const TextDumpStyle &style,
                       std::ostream &os);
/// Everything the file holds: header, section table, tables, IR, resources
/// and properties.
void printTextDump(const BytecodeFile &file, const TextDumpStyle &style, std::ostream &os);
/// The same for a file decoded without keeping its IR (`keepIR` off), whose
/// IR is decoded again as it is printed: what the IR needs in memory is
/// then that of its depth.
void printTextDumpVisitingIR(BytecodeFile &file, const TextDumpStyle &style, std::ostream &os);
/// One JSON document (docs/json.md) for the file called `name`: all it
/// holds, or its header and section table alone.
void printJsonDump(const BytecodeFile &file, std::string_view name, std::ostream &os);
void printJsonSectionTable(const SectionTable &table, std::span<const uint8_t> bytes,
                           std::string_view name, std::ostream &os);

} // namespace quor::tool

#endif
