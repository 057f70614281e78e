/*
 * Wraps captureWrite for tests that only need the bytes of a write expected to succeed.
 */
#include "helpers/WriteAtVersion.h"

#include "helpers/CapturedWrite.h"

#include <gtest/gtest.h>

using namespace quor;

std::vector<uint8_t> quor::test::writeAtVersion(Operation *root, int64_t version,
                                                bool elideLocations) {
  BytecodeWriterConfig config("test");
  config.setDesiredBytecodeVersion(version);
  config.setElideLocations(elideLocations);
  CapturedWrite write = captureWrite(root, config);
  // The function returns a value, which rules out ASSERT_TRUE; after a failure the bytes recorded
  // so far are still returned.
  EXPECT_TRUE(write.succeeded);
  for (const CapturedDiagnostic &diagnostic : write.diagnostics)
    ADD_FAILURE() << "unexpected diagnostic: " << diagnostic.message;
  return write.bytes;
}
