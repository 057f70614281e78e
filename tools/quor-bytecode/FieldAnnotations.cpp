#include "FieldAnnotations.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

namespace quor::tool {

namespace {
constexpr size_t kBytesPerLine = 16;
/// The width of a full line of hex bytes, "00 11 ... FF".
constexpr size_t kHexWidth = kBytesPerLine * 3 - 1;
/// Wide enough for the offsets of any file up to 4 GiB, in hex or decimal.
constexpr int kOffsetWidth = 10;
} // namespace

void FieldAnnotations::field(uint64_t offset, uint64_t size, const bytes::FieldName &name,
                             std::string_view value, ValueKind kind) {
  std::string label = name.str();
  if (kind == ValueKind::Text)
    label += ": " + clippedQuoted(value);
  else if (!value.empty())
    label.append(": ").append(value);
  fields.push_back({offset, size, std::move(label)});
}

void FieldAnnotations::print(std::span<const uint8_t> bytes, const TextDumpStyle &style,
                             std::ostream &os) {
  // The decoder reads sections in the order of their references, not in
  // file order; the fields of each read are in order already.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const Field &a, const Field &b) { return a.offset < b.offset; });
  for (const Field &field : fields) {
    std::span<const uint8_t> content = bytes.subspan(field.offset, field.size);
    for (size_t start = 0; start < content.size(); start += kBytesPerLine) {
      std::string hex =
          hexBytes(content.subspan(start, std::min(kBytesPerLine, content.size() - start)));
      os << std::setw(kOffsetWidth) << formatOffset(field.offset + start, style.hexOffsets) << "  "
         << hex;
      if (start == 0)
        os << std::string(kHexWidth - hex.size() + 2, ' ') << field.label;
      os << '\n';
    }
  }
}

} // namespace quor::tool
