#include "GoldenFile.h"

#include "BytecodeFileView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef QUOR_WRITER_GOLDEN_DIR
#error "QUOR_WRITER_GOLDEN_DIR must name the directory of the golden files"
#endif

using namespace quor::test;

namespace {

const char *const kSectionNames[] = {
    "StringTable",  "DialectTable",    "AttrTypeData",       "AttrTypeOffsets", "IRBody",
    "ResourceData", "ResourceOffsets", "DialectVersionData", "PropertiesTable",
};

std::string hexRow(const std::vector<uint8_t> &bytes, size_t begin, size_t end) {
  return toHex(std::vector<uint8_t>(bytes.begin() + begin, bytes.begin() + end));
}

/// Appends `bytes[begin, end)` in rows of 16.
void appendRows(std::ostringstream &out, const std::vector<uint8_t> &bytes, size_t begin,
                size_t end) {
  for (size_t row = begin; row < end; row += 16)
    out << hexRow(bytes, row, std::min(end, row + 16)) << "\n";
}

std::string quoted(const std::vector<uint8_t> &bytes, size_t begin, size_t end) {
  std::string text = "\"";
  for (size_t i = begin; i < end; ++i) {
    uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text.push_back(static_cast<char>(c));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\%02X", c);
      text += escaped;
    }
  }
  return text + "\"";
}

/// Lists the strings of a string section content, one per line.
bool annotateStrings(std::ostringstream &out, const std::vector<uint8_t> &content) {
  size_t pos = 0;
  std::optional<uint64_t> count = readVarInt(content, pos);
  if (!count)
    return false;
  out << hexRow(content, 0, pos) << "  # " << *count << " strings\n";
  std::vector<uint64_t> sizes(*count);
  for (uint64_t i = 0; i < *count; ++i) {
    size_t start = pos;
    std::optional<uint64_t> size = readVarInt(content, pos);
    if (!size)
      return false;
    sizes[*count - 1 - i] = *size;
    out << hexRow(content, start, pos) << "  # size of string " << (*count - 1 - i) << "\n";
  }
  for (uint64_t i = 0; i < *count; ++i) {
    if (sizes[i] == 0 || content.size() - pos < sizes[i])
      return false;
    out << hexRow(content, pos, pos + sizes[i]) << "  # [" << i << "] "
        << quoted(content, pos, pos + sizes[i] - 1) << "\n";
    pos += sizes[i];
  }
  return pos == content.size();
}

std::string readFile(const std::string &path, bool &found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

std::vector<uint8_t> quor::test::parseGoldenHex(const std::string &text) {
  std::string hex;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    hex += line.substr(0, line.find('#')) + "\n";
  return hexBytes(hex);
}

std::string quor::test::annotateBytecode(const std::vector<uint8_t> &bytes,
                                         const std::string &title) {
  std::ostringstream out;
  out << "# " << title << "\n";
  out << "# Generated with QUOR_UPDATE_GOLDEN=1; content rows are not annotated.\n";
  std::optional<BytecodeFileView> view = BytecodeFileView::parse(bytes);
  if (!view) {
    out << "# (the framing does not parse)\n";
    appendRows(out, bytes, 0, bytes.size());
    return out.str();
  }

  size_t pos = 4;
  readVarInt(bytes, pos);
  out << hexRow(bytes, 0, 4) << "  # magic\n";
  out << hexRow(bytes, 4, pos) << "  # version " << view->version << "\n";
  size_t producerEnd = pos + view->producer.size();
  out << hexRow(bytes, pos, producerEnd + 1) << "  # producer " << quoted(bytes, pos, producerEnd)
      << " and its NUL\n";

  for (const SectionView &section : view->sections) {
    const char *name = section.id < 9 ? kSectionNames[section.id] : "unknown";
    out << "\n# section " << int(section.id) << " (" << name << "), " << section.content.size()
        << " content bytes";
    if (section.alignment > 1)
      out << ", aligned to " << section.alignment;
    out << "\n" << hexRow(bytes, section.offset, section.contentOffset) << "  # header\n";
    if (section.id == 0 && annotateStrings(out, section.content))
      continue;
    appendRows(out, section.content, 0, section.content.size());
  }
  return out.str();
}

::testing::AssertionResult quor::test::matchesGoldenFile(const std::vector<uint8_t> &bytes,
                                                         const std::string &name,
                                                         const std::string &title) {
  std::string path = std::string(QUOR_WRITER_GOLDEN_DIR) + "/" + name;
  bool found = false;
  std::vector<uint8_t> expected = parseGoldenHex(readFile(path, found));
  if (found && expected == bytes)
    return ::testing::AssertionSuccess();

  const char *update = std::getenv("QUOR_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << annotateBytecode(bytes, title);
    if (!out)
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  if (!found)
    return ::testing::AssertionFailure()
           << "missing golden file " << path << " (run with QUOR_UPDATE_GOLDEN=1 to create it)";

  size_t mismatch = 0;
  while (mismatch < bytes.size() && mismatch < expected.size() &&
         bytes[mismatch] == expected[mismatch])
    ++mismatch;
  auto window = [mismatch](const std::vector<uint8_t> &data) {
    size_t begin = mismatch >= 8 ? mismatch - 8 : 0;
    return toHex(std::vector<uint8_t>(data.begin() + std::min(begin, data.size()),
                                      data.begin() + std::min(mismatch + 8, data.size())));
  };
  return ::testing::AssertionFailure()
         << name << ": first difference at offset " << mismatch << " (expected " << expected.size()
         << " bytes, got " << bytes.size() << ")\n  expected: " << window(expected)
         << "\n  actual:   " << window(bytes) << "\n"
         << annotateBytecode(bytes, title);
}
