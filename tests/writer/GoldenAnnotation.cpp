#include "GoldenAnnotation.h"

#include "helpers/Hex.h"

#include "BytecodeDecoder.h"
#include "bytes/FieldLog.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <sstream>

using namespace quor;
using namespace quor::test;

namespace {

constexpr size_t kBytesPerRow = 16;
/// The column at which a comment starts after a short run of hex.
constexpr size_t kCommentColumn = 24;

/// The bytes as a quoted string, with anything but printable ASCII escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\%02X", byte);
      out += escaped;
    }
  }
  return out + "\"";
}

/// Collects the fields that the decoder reports.
class FieldCollector final : public bytes::FieldLog {
public:
  void field(uint64_t offset, uint64_t size, const bytes::FieldName &name, std::string_view value,
             ValueKind kind) override {
    std::string label = name.str();
    if (kind == ValueKind::Text)
      label += ": " + quoted(value);
    else if (!value.empty())
      label.append(": ").append(value);
    fields.push_back({offset, size, std::move(label)});
  }

  std::vector<AnnotatedField> fields;
};

/// Appends `bytes[begin, end)` in rows, the first of them followed by
/// `comment`.
void appendRows(std::ostringstream &out, std::span<const uint8_t> bytes, uint64_t begin,
                uint64_t end, const std::string &comment) {
  for (uint64_t row = begin; row < end; row += kBytesPerRow) {
    std::string hex = toHex(bytes.subspan(row, std::min<uint64_t>(end - row, kBytesPerRow)));
    out << hex;
    if (row == begin)
      out << std::string(std::max(kCommentColumn, hex.size() + 2) - hex.size(), ' ') << "# "
          << comment;
    out << "\n";
  }
}

} // namespace

std::vector<AnnotatedField> quor::test::listFields(const std::vector<uint8_t> &bytes) {
  FieldCollector collector;
  tool::DecodeOptions options;
  options.fieldLog = &collector;
  tool::DecodeResult file = tool::decodeBytecode(std::span<const uint8_t>(bytes), options);
  // The decoder reads the sections in the order of their references, not in
  // file order; the fields of each read come in order already.
  std::stable_sort(
      collector.fields.begin(), collector.fields.end(),
      [](const AnnotatedField &a, const AnnotatedField &b) { return a.offset < b.offset; });
  if (!file)
    collector.fields.push_back(
        {file.error().offset, 0, "the decoder refuses the file: " + file.error().message});
  return std::move(collector.fields);
}

std::string quor::test::annotateBytecode(const std::vector<uint8_t> &bytes,
                                         const std::string &title) {
  std::ostringstream out;
  out << "# " << title << "\n";
  out << kGeneratedMarker << " from the decoder's reading, field by field.\n";

  std::vector<tool::SectionInfo> sections;
  if (tool::DecodeResult file = tool::decodeBytecode(std::span<const uint8_t>(bytes)))
    sections = file->sections;
  auto nextSection = sections.begin();

  // Bytes that an earlier field already showed are not shown again, so the
  // text holds each byte once.
  uint64_t covered = 0;
  for (const AnnotatedField &field : listFields(bytes)) {
    if (field.offset > covered)
      appendRows(out, bytes, covered, field.offset, "(not read)");
    if (nextSection != sections.end() && field.offset >= nextSection->headerOffset) {
      out << "\n# " << tool::sectionLabel(nextSection->id) << "\n";
      ++nextSection;
    }
    uint64_t begin = std::max(covered, field.offset);
    uint64_t end = field.offset + field.size;
    if (begin >= end) {
      out << "# " << field.label << "\n";
      continue;
    }
    appendRows(out, bytes, begin, end, field.label);
    covered = end;
  }
  if (covered < bytes.size())
    appendRows(out, bytes, covered, bytes.size(), "(not read)");
  return out.str();
}
