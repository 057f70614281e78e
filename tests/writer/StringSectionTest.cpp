/*
 * Checks the string section builder: the index each insertion returns, and the bytes of the
 * finished section. Strings go in through insert, which gives equal strings the same index, and
 * sectionOf then frames the result as a section id, a length and the content. The content is a
 * count, the string sizes from last to first, and the string bytes from first to last.
 */
#include "writer/EncodingEmitter.h"
#include "writer/StringSectionBuilder.h"

#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quor::bytecode::detail;
using Bytes = std::vector<uint8_t>;

namespace {

/// The framed string section of `builder`.
Bytes sectionOf(const StringSectionBuilder &builder) {
  EncodingEmitter emitter;
  builder.writeStringSection(emitter);
  std::vector<char> out;
  yolt::raw_vector_ostream os(out);
  emitter.writeTo(os);
  return Bytes(out.begin(), out.end());
}

TEST(StringSectionTest, SectionLayouts) {
  struct Case {
    std::vector<std::string> strings;
    Bytes section;
  };
  // Sizes include the terminating NUL. For "a" and "bc" the content is count 2 (05), size 3 of
  // "bc" (07), size 2 of "a" (05) and five bytes of text, 8 in all, so the length byte is 2 * 8 +
  // 1 = 0x11. The string with a NUL inside shows that only the size marks where a string ends, and
  // the repeated "a" adds nothing.
  const Case cases[] = {
      {{}, {0x00, 0x03, 0x01}},
      {{"a", "bc"}, {0x00, 0x11, 0x05, 0x07, 0x05, 'a', 0x00, 'b', 'c', 0x00}},
      {{""}, {0x00, 0x07, 0x03, 0x03, 0x00}},
      {{std::string("x\0y", 3)}, {0x00, 0x0D, 0x03, 0x09, 'x', 0x00, 'y', 0x00}},
      {{"a", "b", "a"}, {0x00, 0x0F, 0x05, 0x05, 0x05, 'a', 0x00, 'b', 0x00}},
  };
  for (const Case &c : cases) {
    StringSectionBuilder builder;
    for (const std::string &str : c.strings)
      builder.insert(str);
    EXPECT_EQ(sectionOf(builder), c.section) << "with " << c.strings.size() << " strings";
  }
}

TEST(StringSectionTest, IndexesFollowFirstInsertion) {
  StringSectionBuilder builder;
  EXPECT_EQ(builder.insert("a"), 0u);
  EXPECT_EQ(builder.insert("b"), 1u);
  EXPECT_EQ(builder.insert("a"), 0u);
  EXPECT_EQ(builder.insert(""), 2u);
  EXPECT_EQ(builder.insert(""), 2u);
  // Equal bytes in other storage are the same string; a prefix is not.
  std::string copy = "b";
  EXPECT_EQ(builder.insert(copy), 1u);
  EXPECT_EQ(builder.insert("ab"), 3u);
  // The explicit length keeps the NUL as part of the string, which makes it different from "a".
  EXPECT_EQ(builder.insert(yolt::StringRef("a\0", 2)), 4u);
  EXPECT_EQ(builder.size(), 5u);
  EXPECT_EQ(builder.getString(3), "ab");
}

TEST(StringSectionTest, ManyStringsKeepTheirIndexes) {
  std::vector<std::string> storage;
  for (unsigned i = 0; i < 5000; ++i)
    storage.push_back("string" + std::to_string(i));
  StringSectionBuilder builder;
  for (unsigned i = 0; i < storage.size(); ++i)
    ASSERT_EQ(builder.insert(storage[i]), i);
  // The temporary is destroyed after each call, so the lookup has to go by content and not by
  // address.
  for (unsigned i = 0; i < storage.size(); i += 7)
    ASSERT_EQ(builder.insert(std::string(storage[i])), i);
  ASSERT_EQ(builder.size(), storage.size());
  for (unsigned i = 0; i < storage.size(); ++i)
    ASSERT_EQ(builder.getString(i), storage[i]);
}

TEST(StringSectionTest, LongStringTakesMultiByteSize) {
  // With its terminator the string takes 301 bytes, stored as 4 * 301 + 2 = 1206 = 0x04B6, low
  // byte first.
  std::string longString(300, 'w');
  StringSectionBuilder builder;
  builder.insert("q");
  builder.insert(longString);
  Bytes section = sectionOf(builder);

  // Section 0 of 307 bytes: count 2, size 301 (two bytes) of the last string,
  // size 2 of the first, then "q\0" and the long string with its terminator.
  Bytes expected = {0x00, 0xCE, 0x04, 0x05, 0xB6, 0x04, 0x05, 'q', 0x00};
  expected.insert(expected.end(), 300, 'w');
  expected.push_back(0x00);
  // One id byte and two length bytes come before the 307 bytes of content; this checks the
  // expected value itself before it is compared.
  ASSERT_EQ(expected.size(), 3u + 307u);
  EXPECT_EQ(section, expected);
}

} // namespace
