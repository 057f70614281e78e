/*
 * Drives the stream base class through small subclasses and checks what leaves it and when.
 * RecordingStream is the probe: the base collects bytes in its buffer and hands them to
 * write_impl, which stores them as separate chunks, so a test sees where a flush happened and not
 * only the joined text. The later tests use the string, vector, null and file streams, where the
 * visible result is the container, the position or the recorded error. Bytes may still sit in a
 * buffer after a write, so file tests flush or close before they look.
 */
#include "yolt/raw_ostream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace yolt;

namespace {

/// Records every chunk that reaches write_impl.
class RecordingStream : public raw_ostream {
public:
  explicit RecordingStream(bool unbuffered = false, size_t preferred = 4096)
      : raw_ostream(unbuffered), Preferred(preferred) {}
  // The flush has to happen here: once the base destructor runs, Chunks is gone and write_impl no
  // longer dispatches to this class.
  ~RecordingStream() override { flush(); }

  using raw_ostream::SetBuffer;
  using raw_ostream::SetBufferAndMode;

  std::vector<std::string> Chunks;
  std::string all() const {
    std::string result;
    for (const std::string &chunk : Chunks)
      result += chunk;
    return result;
  }

private:
  void write_impl(const char *ptr, size_t size) override {
    // An empty write or a flush of an empty buffer must be filtered out before it gets here.
    EXPECT_GT(size, 0u);
    Chunks.emplace_back(ptr, size);
  }
  // Counts delivered bytes only; tell() adds what is still buffered, so it gives 3 after "abc"
  // although no chunk exists yet.
  uint64_t current_pos() const override { return all().size(); }
  size_t preferred_buffer_size() const override { return Preferred; }

  size_t Preferred;
};

using Chunks = std::vector<std::string>;

TEST(RawOstreamTest, BufferCollectsSmallWritesAndPassesBigOnes) {
  RecordingStream os;
  os.SetBufferSize(8);
  os << "abc";
  EXPECT_TRUE(os.Chunks.empty());
  EXPECT_EQ(os.GetNumBytesInBuffer(), 3u);
  EXPECT_EQ(os.tell(), 3u);
  os << "defgh"; // fills the buffer exactly
  EXPECT_TRUE(os.Chunks.empty());
  // The ninth byte finds the 8-byte buffer full: the eight go out as one chunk and 'i' stays
  // behind.
  os << 'i';
  EXPECT_EQ(os.Chunks, Chunks({"abcdefgh"}));
  std::string big(20, 'x');
  os << big; // flushes what is buffered, then bypasses the buffer
  EXPECT_EQ(os.Chunks, Chunks({"abcdefgh", "i", big}));
  // 8 + 1 + 20 bytes delivered, with nothing left in the buffer.
  EXPECT_EQ(os.tell(), 29u);
  os << "jk";
  os.flush();
  // With nothing buffered, a second flush must add no chunk.
  os.flush();
  EXPECT_EQ(os.Chunks, Chunks({"abcdefgh", "i", big, "jk"}));
}

TEST(RawOstreamTest, InternalBufferIsAllocatedOnFirstWrite) {
  RecordingStream os(/*unbuffered=*/false, /*preferred=*/4);
  EXPECT_EQ(os.getBufferMode(), raw_ostream::BufferKind::InternalBuffer);
  os << "ab";
  EXPECT_TRUE(os.Chunks.empty());
  EXPECT_EQ(os.GetBufferSize(), 4u);
  // 2 buffered bytes plus 3 exceed the 4 available, so "ab" goes out alone and "cde" is kept whole
  // instead of being split to fill the buffer.
  os << "cde";
  EXPECT_EQ(os.Chunks, Chunks({"ab"}));
  EXPECT_EQ(os.tell(), 5u);
}

TEST(RawOstreamTest, UnbufferedWritesGoStraightThrough) {
  RecordingStream byConstructor(/*unbuffered=*/true);
  RecordingStream byMode;
  byMode << "pending";
  byMode.SetBufferAndMode(nullptr, 0, raw_ostream::BufferKind::Unbuffered);
  EXPECT_EQ(byMode.Chunks, Chunks({"pending"})); // nothing buffered is lost
  // A caller's buffer of size zero has no room for a byte, so it must act like unbuffered mode.
  RecordingStream emptyExternal;
  char unused;
  emptyExternal.SetBuffer(&unused, 0);

  for (RecordingStream *os : {&byConstructor, &byMode, &emptyExternal}) {
    // Drops "pending" from byMode, so that the three streams start equal.
    os->Chunks.clear();
    *os << "ab" << 'c';
    os->write("", 0);
    os->write(static_cast<unsigned char>('d'));
    EXPECT_EQ(os->Chunks, Chunks({"ab", "c", "d"}));
    EXPECT_EQ(os->GetNumBytesInBuffer(), 0u);
  }
}

TEST(RawOstreamTest, SwitchingBuffersKeepsOrder) {
  RecordingStream os;
  char external[4];
  // The array dies before os does, so os must have left it by the end of the test; the switch
  // below sees to that.
  os.SetBuffer(external, sizeof(external));
  os << "12";
  // Each change of buffer first delivers what the old one holds: "12" goes out here, "4" at
  // SetBuffered. "3" is written directly.
  os.SetUnbuffered();
  os << "3";
  os.SetBufferSize(2);
  os << "4";
  os.SetBuffered();
  os << "5";
  os.flush();
  EXPECT_EQ(os.all(), "12345");
  EXPECT_EQ(os.Chunks, Chunks({"12", "3", "4", "5"}));
}

TEST(RawOstreamTest, Formatting) {
  std::string out;
  raw_string_ostream os(out);
  // INT64_MIN has no positive counterpart in its own type, so printing it by plain negation would
  // overflow. The two char types print as characters, while short prints as a number.
  os << INT64_MIN << ' ' << UINT64_MAX << ' ' << -7 << ' ' << 42u << ' ' << short(-3) << ' '
     << static_cast<unsigned char>('A') << static_cast<signed char>('B') << ' ' << 0.1 << ' '
     << 1e20 << ' ' << 2.0 << ' ' << StringRef("sr") << std::string_view("sv") << std::string("st");
  EXPECT_EQ(out, "-9223372036854775808 18446744073709551615 -7 42 -3 AB 0.1 1e+20 2 srsvst");
  // The string can be emptied under the stream because the stream appends straight to it; no flush
  // is needed before the checks.
  out.clear();
  os.write_hex(255);
  os.indent(70);
  os << '|';
  os << reinterpret_cast<const void *>(uintptr_t(0x1234abcd));
  EXPECT_EQ(out, "ff" + std::string(70, ' ') + "|0x1234abcd");
  out.clear();
  os.write_zeros(100);
  EXPECT_EQ(out, std::string(100, '\0'));
}

TEST(RawOstreamTest, ContainerStreams) {
  SmallVector<char, 8> small;
  raw_svector_ostream svector(small);
  svector.reserveExtraSpace(1000);
  EXPECT_GE(small.capacity(), 1000u);
  svector << "hello " << 12;
  EXPECT_EQ(svector.str(), "hello 12");
  EXPECT_EQ(svector.tell(), 8u);
  EXPECT_EQ(StringRef(small.data(), small.size()), "hello 12");

  std::vector<char> vec;
  raw_vector_ostream vector(vec);
  // Calling through the base shows that the request reaches the vector's own stream.
  raw_ostream &base = vector;
  base.reserveExtraSpace(500);
  EXPECT_GE(vec.capacity(), 500u);
  base << "x";
  EXPECT_EQ(vector.str(), "x");

  std::string str = "pre";
  raw_string_ostream string(str);
  string.reserveExtraSpace(300);
  // The space is extra to what is there: 3 bytes of "pre" plus 300.
  EXPECT_GE(str.capacity(), 303u);
  string << "fix";
  EXPECT_EQ(string.str(), "prefix");
  // The position counts the text that was in the string before the stream was made.
  EXPECT_EQ(string.tell(), 6u);

  raw_null_ostream null;
  null << std::string(10000, 'z') << "abc";
  EXPECT_EQ(null.tell(), 10003u);
}

TEST(RawOstreamTest, FileStreamWritesAndReports) {
  char path[] = "/tmp/yolt_raw_ostream_XXXXXX";
  // mkstemp replaces the X's in path, which is why it is a writable array. The descriptor is
  // closed because the stream opens the file again by name.
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  {
    std::error_code ec;
    raw_fd_ostream os(path, ec);
    ASSERT_FALSE(ec);
    os << "line " << 1 << '\n' << std::string(100000, 'q');
    EXPECT_EQ(os.tell(), 100007u);
    // Closing by hand delivers the buffered bytes while has_error can still be asked.
    os.close();
    EXPECT_FALSE(os.has_error());
  }
  FILE *file = std::fopen(path, "rb");
  ASSERT_NE(file, nullptr);
  // Larger than the 100007 bytes expected, so surplus output would show; the resize then cuts it
  // to the count read.
  std::string contents(200000, '\0');
  contents.resize(std::fread(contents.data(), 1, contents.size(), file));
  std::fclose(file);
  ::unlink(path);
  EXPECT_EQ(contents, "line 1\n" + std::string(100000, 'q'));
}

TEST(RawOstreamTest, FileStreamErrorsAreRecorded) {
  std::error_code ec;
  raw_fd_ostream missing("/nonexistent-dir/file", ec);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(missing.has_error());
  // Writing to a stream that has no file must do nothing worse than lose the text.
  missing << "dropped";
  missing.flush();

  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0)
    GTEST_SKIP() << "no /dev/full";
  raw_fd_ostream full(fd, /*shouldClose=*/true);
  full << std::string(10, 'a');
  // Ten bytes fit in the buffer, so the device reports its error only at this flush.
  full.flush();
  EXPECT_TRUE(full.has_error());
  EXPECT_EQ(full.error(), std::errc::no_space_on_device);
  // Cleared so that the next check can only be met by a new failure.
  full.clear_error();
  EXPECT_FALSE(full.has_error());
  full << std::string(100000, 'b'); // bypasses the buffer, fails again
  EXPECT_TRUE(full.has_error());
  full.close();
}

TEST(RawOstreamTest, StandardStreams) {
  EXPECT_EQ(errs().getBufferMode(), raw_ostream::BufferKind::Unbuffered);
  EXPECT_NE(outs().getBufferMode(), raw_ostream::BufferKind::Unbuffered);
  EXPECT_EQ(&outs(), &outs());
}

} // namespace
