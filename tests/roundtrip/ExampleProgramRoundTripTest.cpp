// The round trip of the file that examples/write_module writes from IR it
// builds through the C++ API: read back and written with the program's own
// settings it gives the same bytes, and the IR read from it goes through the
// round trip at every setting.

#include "RoundTripHarness.h"
#include "helpers/ScratchSpace.h"

#include "helpers/CapturedWrite.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace quor;
using namespace quor::roundtrip;

namespace {

TEST(ExampleProgramRoundTripTest, TheFileThatWriteModuleWrites) {
  std::filesystem::path file = test::scratchPath("write-module.qbc");
  std::string command = std::string(QUOR_WRITE_MODULE_PATH) + " " + file.string() + " >/dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(file);

  std::unique_ptr<ReadBack> read = readBytes(bytes);
  ASSERT_TRUE(read->root) << "offset " << read->error.offset << ": " << read->error.message;
  BytecodeWriterConfig config(read->externalResources, "write_module example");
  test::CapturedWrite again = test::captureWrite(read->root.get(), config);
  ASSERT_TRUE(again.succeeded) << again.describeFirstError();
  EXPECT_EQ(again.bytes, bytes);

  expectRoundTripAtAllSettings("write_module's file", [&bytes] {
    std::shared_ptr<ReadBack> subjectRead = readBytes(bytes);
    Subject subject;
    subject.root = subjectRead->root.get();
    subject.externalResources = &subjectRead->externalResources;
    subject.owner = std::move(subjectRead);
    return subject;
  });
}

} // namespace
