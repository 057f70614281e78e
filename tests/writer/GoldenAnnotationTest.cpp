#include "GoldenAnnotation.h"
#include "GoldenFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace quor::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Every byte of every golden file belongs to one field, so the annotation
// reads back to the same bytes and leaves nothing unread.
TEST(GoldenAnnotationTest, NamesEveryByteOfEveryGoldenFileOnce) {
  unsigned files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(QUOR_WRITER_GOLDEN_DIR)) {
    if (entry.path().extension() != ".hex")
      continue;
    ++files;
    std::vector<uint8_t> bytes = readGoldenFile(entry.path());
    std::string annotated = annotateBytecode(bytes, "title");
    EXPECT_EQ(parseGoldenHex(annotated), bytes) << entry.path().filename();
    EXPECT_THAT(annotated, Not(HasSubstr("(not read)"))) << entry.path().filename();
    EXPECT_THAT(annotated, Not(HasSubstr("refuses"))) << entry.path().filename();
  }
  EXPECT_GT(files, 0u);
}

// A file the decoder refuses still keeps every byte, and the annotation
// says where the reading stopped.
TEST(GoldenAnnotationTest, KeepsTheBytesOfAFileTheDecoderRefuses) {
  std::vector<uint8_t> bytes =
      readGoldenFile(std::filesystem::path(QUOR_WRITER_GOLDEN_DIR) / "all_fields.v6.hex");
  bytes.resize(bytes.size() / 2);
  std::string annotated = annotateBytecode(bytes, "title");
  EXPECT_EQ(parseGoldenHex(annotated), bytes);
  EXPECT_THAT(annotated, HasSubstr("the decoder refuses the file"));
  EXPECT_THAT(annotated, HasSubstr("(not read)"));
}

} // namespace
