#include "GoldenFile.h"

#include "helpers/Hex.h"

#include "BytecodeDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef QUOR_WRITER_GOLDEN_DIR
#error "QUOR_WRITER_GOLDEN_DIR must name the directory of the golden files"
#endif

using namespace quor;
using namespace quor::test;

namespace {

std::string hexRow(std::span<const uint8_t> bytes, uint64_t begin, uint64_t end) {
  return toHex(bytes.subspan(begin, end - begin));
}

/// Appends `bytes[begin, end)` in rows of 16.
void appendRows(std::ostringstream &out, std::span<const uint8_t> bytes, uint64_t begin,
                uint64_t end) {
  for (uint64_t row = begin; row < end; row += 16)
    out << hexRow(bytes, row, std::min(end, row + 16)) << "\n";
}

std::string quoted(std::span<const uint8_t> bytes) {
  std::string text = "\"";
  for (uint8_t c : bytes) {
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
  tool::DecodeResult file = tool::decodeBytecode(std::span<const uint8_t>(bytes));
  if (!file) {
    out << "# (the decoder refuses the file at offset " << file.error().offset << ": "
        << file.error().message << ")\n";
    appendRows(out, bytes, 0, bytes.size());
    return out.str();
  }

  uint64_t producerEnd = file->producer.offset + file->producer.size;
  out << hexRow(bytes, 0, 4) << "  # magic\n";
  out << hexRow(bytes, 4, file->producer.offset) << "  # version " << file->version << "\n";
  out << hexRow(bytes, file->producer.offset, producerEnd + 1) << "  # producer "
      << quoted(file->slice(file->producer)) << " and its NUL\n";

  for (const tool::SectionInfo &section : file->sections) {
    out << "\n# " << tool::sectionLabel(section.id) << ", " << section.content.size
        << " content bytes";
    if (section.alignment > 1)
      out << ", aligned to " << section.alignment;
    out << "\n" << hexRow(bytes, section.headerOffset, section.content.offset) << "  # header\n";
    appendRows(out, bytes, section.content.offset, section.content.offset + section.content.size);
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
