/*
 * Turns golden hex files back into bytes, and compares written bytes with them or, on request,
 * rewrites them. The comparison works on parsed bytes, so comments and line layout in a golden
 * file don't affect a match. In update mode the text counts too: a matching file is replaced only
 * if it carries the generated marker and its annotation differs. Without a match or an update, the
 * result is a failure that names the missing file or the first differing offset with its
 * surroundings on both sides.
 */
#include "GoldenFile.h"

#include "GoldenAnnotation.h"

#include "helpers/Hex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef QUOR_WRITER_GOLDEN_DIR
#error "QUOR_WRITER_GOLDEN_DIR must name the directory of the golden files"
#endif

using namespace quor;
using namespace quor::test;

namespace {

// If the file cannot be opened, `found` is false and the text is empty.
std::string readFile(const std::string &path, bool &found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Replaces the file at `path` only once the whole text is written.
::testing::AssertionResult writeGoldenFile(const std::string &path, const std::string &text) {
  std::string temporary = path + ".new";
  {
    // The inner scope closes the stream before the rename, so the file moved into place is
    // complete.
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    if (!out.flush())
      return ::testing::AssertionFailure() << "cannot write " << temporary;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error)
    return ::testing::AssertionFailure() << "cannot replace " << path << ": " << error.message();
  return ::testing::AssertionSuccess();
}

/// The field of `bytes` that holds `offset`, with the bytes around it.
std::string describeAt(const std::vector<uint8_t> &bytes, uint64_t offset) {
  // Both ends are clamped because `offset` equals the size when one side is a prefix of the other.
  // Offset 20 of 22 bytes shows bytes 12 to 21.
  uint64_t begin = std::min<uint64_t>(offset >= 8 ? offset - 8 : 0, bytes.size());
  uint64_t end = std::min<uint64_t>(offset + 8, bytes.size());
  std::string text = toHex(std::span<const uint8_t>(bytes).subspan(begin, end - begin));
  for (const AnnotatedField &field : listFields(bytes))
    if (field.offset <= offset && offset < field.offset + field.size)
      return text + "  in " + field.label;
  return text;
}

} // namespace

std::vector<uint8_t> quor::test::parseGoldenHex(const std::string &text) {
  std::string hex;
  std::istringstream lines(text);
  // A line without `#` is kept whole, since `find` then gives npos. The newline put back keeps
  // digits of adjacent lines apart.
  for (std::string line; std::getline(lines, line);)
    hex += line.substr(0, line.find('#')) + "\n";
  return hexBytes(hex);
}

std::vector<uint8_t> quor::test::readGoldenFile(const std::filesystem::path &path) {
  bool found = false;
  std::string text = readFile(path.string(), found);
  EXPECT_TRUE(found) << "cannot read " << path;
  return parseGoldenHex(text);
}

::testing::AssertionResult quor::test::matchesGoldenFile(const std::vector<uint8_t> &bytes,
                                                         const std::string &name,
                                                         const std::string &title) {
  std::string path = std::string(QUOR_WRITER_GOLDEN_DIR) + "/" + name;
  bool found = false;
  std::string text = readFile(path, found);
  std::vector<uint8_t> expected = parseGoldenHex(text);
  // A missing file parses to no bytes, so without `found` it would match empty output.
  bool matches = found && expected == bytes;

  const char *update = std::getenv("QUOR_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    // A file that matches keeps its text unless it was generated and the
    // annotation has changed since; hand-written comments stay.
    std::string annotated = annotateBytecode(bytes, title);
    if (matches && (text.find(kGeneratedMarker) == std::string::npos || text == annotated))
      return ::testing::AssertionSuccess();
    return writeGoldenFile(path, annotated);
  }
  if (matches)
    return ::testing::AssertionSuccess();
  if (!found)
    return ::testing::AssertionFailure()
           << "missing golden file " << path << " (run with QUOR_UPDATE_GOLDEN=1 to create it)";

  // Stops at the shorter length: 01 02 03 against 01 02 gives offset 2, where the shorter side has
  // no field to name.
  size_t mismatch = 0;
  while (mismatch < bytes.size() && mismatch < expected.size() &&
         bytes[mismatch] == expected[mismatch])
    ++mismatch;
  return ::testing::AssertionFailure()
         << name << ": first difference at offset " << mismatch << " (expected " << expected.size()
         << " bytes, got " << bytes.size() << ")\n  expected: " << describeAt(expected, mismatch)
         << "\n  actual:   " << describeAt(bytes, mismatch) << "\n"
         << annotateBytecode(bytes, title);
}
