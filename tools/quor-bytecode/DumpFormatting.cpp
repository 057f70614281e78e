#include "DumpFormatting.h"

namespace quor::tool {

namespace {
/// Longest text shown for a reference; the tables that define the text show
/// it in full.
constexpr size_t kMaxReferenceText = 120;

/// Escapes control bytes, and with `quotes` also '\\' and '"', for text
/// inside double quotes.
std::string escape(std::string_view text, bool quotes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (quotes && (c == '\\' || c == '"')) {
      result += '\\';
      result += c;
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '\t') {
      result += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      result += '\\';
      result += digits[byte >> 4];
      result += digits[byte & 15];
    } else {
      result += c;
    }
  }
  return result;
}
} // namespace

std::string hexBytes(std::span<const uint8_t> bytes, size_t limit) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  size_t shown = std::min(bytes.size(), limit);
  text.reserve(shown * 3 + 4);
  for (size_t i = 0; i < shown; ++i) {
    if (i != 0)
      text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  if (shown < bytes.size())
    text += " ...";
  return text;
}

std::string quoted(std::string_view text) { return '"' + escape(text, true) + '"'; }

std::string printable(std::string_view text) { return escape(text, false); }

std::string clipped(std::string_view text) {
  if (text.size() <= kMaxReferenceText)
    return printable(text);
  return printable(text.substr(0, kMaxReferenceText)) + "...";
}

std::string clippedQuoted(std::string_view text) {
  if (text.size() <= kMaxReferenceText)
    return quoted(text);
  return quoted(text.substr(0, kMaxReferenceText)) + "...";
}

std::string entryReference(const BytecodeFile &file, EntryKind kind, uint64_t index) {
  std::string reference = (kind == EntryKind::Attribute ? "#" : "!") + std::to_string(index);
  std::optional<std::string_view> text = file.entryText(kind, index);
  if (!text)
    return reference + " (custom, " + std::to_string(file.entries(kind)[index].bytes.size) +
           " bytes)";
  return reference + " " + clipped(*text);
}

std::string formatOffset(uint64_t offset, bool hex) {
  if (!hex)
    return std::to_string(offset);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[offset & 15]);
    offset >>= 4;
  } while (offset);
  return "0x" + text;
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
  return "unknown";
}

} // namespace quor::tool
