/*
 * Builds the small pieces of text that the dumps are made of: escaped and shortened strings, hex
 * bytes, file offsets and references to attributes and types. The work is done in functions that
 * append to a caller's buffer; those that return a string start with an empty one and hand it to
 * the appending code. Escaping has one implementation, so quoted, plain and shortened text agree
 * on which bytes are escaped. Nothing is kept between calls.
 */
#include "DumpFormatting.h"

#include <algorithm>
#include <charconv>

namespace quor::tool {

namespace {
/// Longest text shown for a reference; the tables that define the text show
/// it in full.
constexpr size_t kMaxReferenceText = 120;

/// Whether `c` is written as an escape: control bytes, and with `quotes`
/// also '\\' and '"'.
bool needsEscape(char c, bool quotes) {
  // Where plain char is signed, bytes from 0x80 up would compare below 0x20, and the bytes of
  // non-ASCII UTF-8 characters would be escaped.
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || (quotes && (c == '\\' || c == '"'));
}

/// Appends `text` with the bytes that `needsEscape` names escaped, for text
/// inside double quotes.
void appendEscaped(std::string &out, std::string_view text, bool quotes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // `start` marks the first byte not yet written, so plain runs are copied in one piece. For the
  // bytes 'a', 0x01, 'b', the escape at index 1 first copies "a", then writes \01 and sets `start`
  // to 2; the final append adds "b".
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!needsEscape(c, quotes))
      continue;
    out.append(text.substr(start, i - start));
    start = i + 1;
    auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += '\\';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  out.append(text.substr(start));
}

/// Appends `text` as `escape` shows it, shortened when long.
void appendClippedEscaped(std::string &out, std::string_view text, bool quotes) {
  if (quotes)
    out += '"';
  // The limit counts bytes of the source, not of the output: 120 bytes of 0x01 come out as 360
  // characters. The dots follow the closing quote, so they cannot be taken for part of the text.
  appendEscaped(out, text.substr(0, kMaxReferenceText), quotes);
  if (quotes)
    out += '"';
  if (text.size() > kMaxReferenceText)
    out += "...";
}
} // namespace

void appendPrintable(std::string &out, std::string_view text) { appendEscaped(out, text, false); }

void appendClipped(std::string &out, std::string_view text) {
  appendClippedEscaped(out, text, false);
}

void appendEntryReference(std::string &out, const BytecodeFile &file, EntryKind kind,
                          uint64_t index) {
  out += kind == EntryKind::Attribute ? '#' : '!';
  appendNumber(out, index);
  std::optional<std::string_view> text = file.entryText(kind, index);
  if (!text) {
    out += " (custom, ";
    appendNumber(out, file.entries(kind)[index].bytes.size);
    out += " bytes)";
    return;
  }
  out += ' ';
  appendClipped(out, *text);
}

void appendOffset(std::string &out, uint64_t offset, bool hex) {
  if (!hex) {
    appendNumber(out, offset);
    return;
  }
  // Sixteen digits hold the largest 64-bit value. to_chars writes lower-case letters, so 171 first
  // becomes "ab" and is then raised to give 0xAB.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, offset, 16).ptr;
  std::transform(digits, end, digits, [](char c) { return c >= 'a' ? c - 'a' + 'A' : c; });
  out += "0x";
  out.append(digits, end);
}

void appendHexBytes(std::string &out, std::span<const uint8_t> bytes, size_t limit) {
  static constexpr char digits[] = "0123456789ABCDEF";
  size_t shown = std::min(bytes.size(), limit);
  // Three characters for each byte with its space, and four for the trailing " ...".
  out.reserve(out.size() + shown * 3 + 4);
  for (size_t i = 0; i < shown; ++i) {
    if (i != 0)
      out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  if (shown < bytes.size())
    out += " ...";
}

std::string hexBytes(std::span<const uint8_t> bytes, size_t limit) {
  std::string text;
  appendHexBytes(text, bytes, limit);
  return text;
}

void appendQuoted(std::string &out, std::string_view text) {
  out += '"';
  appendEscaped(out, text, true);
  out += '"';
}

std::string quoted(std::string_view text) {
  std::string result;
  appendQuoted(result, text);
  return result;
}

std::string printable(std::string_view text) {
  std::string result;
  appendPrintable(result, text);
  return result;
}

std::string clipped(std::string_view text) {
  std::string result;
  appendClipped(result, text);
  return result;
}

std::string clippedQuoted(std::string_view text) {
  std::string result;
  appendClippedEscaped(result, text, true);
  return result;
}

std::string entryReference(const BytecodeFile &file, EntryKind kind, uint64_t index) {
  std::string result;
  appendEntryReference(result, file, kind, index);
  return result;
}

std::string formatOffset(uint64_t offset, bool hex) {
  std::string result;
  appendOffset(result, offset, hex);
  return result;
}

std::string_view resourceKindName(ResourceKind kind) {
  switch (kind) {
  case ResourceKind::Blob:
    return "blob";
  case ResourceKind::Bool:
    return "bool";
  case ResourceKind::String:
    return "string";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

} // namespace quor::tool
