/*
 * Maps a file into memory and checks what the mapped text holds, both while the file stays whole
 * and after it is cut short. Each test gets its own file of 'x' bytes and an open descriptor from
 * the fixture, which closes and removes them afterwards.
 */
#include "MappedText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using quor::tool::MappedText;

class MappedTextTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = std::filesystem::temp_directory_path() /
           ("mapped-text-" + std::to_string(::getpid()) + ".quor");
    std::ofstream(path, std::ios::binary) << std::string(kSize, 'x');
    fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    ::close(fd);
    std::filesystem::remove(path);
  }

  // Not a whole number of pages, so the text's zero byte shares a page
  // with the file.
  static constexpr size_t kSize = 3 * 4096 - 100;
  std::filesystem::path path;
  int fd = -1;
};

TEST_F(MappedTextTest, HoldsTheFileFollowedByAZeroByte) {
  std::unique_ptr<MappedText> text = MappedText::map(fd, kSize, "unused\n");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->getBuffer().str(), std::string(kSize, 'x'));
  EXPECT_EQ(text->getBuffer().data()[kSize], '\0');
  // The second comparison shows that the text still reads the same after its pages are released.
  text->releasePages();
  EXPECT_EQ(text->getBuffer().str(), std::string(kSize, 'x'));
}

TEST_F(MappedTextTest, AFileShortenedWhileMappedIsAnErrorNotACrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, so its exits don't end the test run. Status 2 means the
  // set-up failed and 0 that the read went through; only 1 with the message given to map() passes.
  EXPECT_EXIT(
      {
        std::unique_ptr<MappedText> text =
            MappedText::map(fd, kSize, "quor-bytecode write: error: shortened\n");
        if (!text || ::ftruncate(fd, 0) != 0)
          std::_Exit(2);
        // The zero byte past the text lies on the file's last page.
        volatile char end = text->getBuffer().data()[text->getBuffer().size()];
        (void)end;
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "quor-bytecode write: error: shortened");
}

} // namespace
