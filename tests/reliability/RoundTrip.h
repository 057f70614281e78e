#ifndef QUOR_TESTS_RELIABILITY_ROUNDTRIP_H
#define QUOR_TESTS_RELIABILITY_ROUNDTRIP_H

#include "DecodedIRMatch.h"
#include "helpers/CapturedWrite.h"

#include "BytecodeDecoder.h"

#include <string>

namespace quor::reliability {

/// Writes `root` at `written.version`, decodes the file and compares it with
/// the IR: the empty string when everything holds, else what went wrong.
inline std::string writeDecodeAndMatch(Operation *root, WrittenAs written = {},
                                       std::vector<uint8_t> *bytes = nullptr) {
  BytecodeWriterConfig config("reliability");
  config.setDesiredBytecodeVersion(written.version);
  config.setElideLocations(written.elideLocations);
  test::CapturedWrite write = test::captureWrite(root, config);
  if (!write.succeeded)
    return "the write failed: " + write.describeFirstError();
  tool::DecodeResult decoded = tool::decodeBytecode(write.bytes);
  if (!decoded)
    return "the file does not decode at offset " + std::to_string(decoded.error().offset) + ": " +
           decoded.error().message;
  if (bytes)
    *bytes = std::move(write.bytes);
  return findMismatch(root, *decoded, written);
}

} // namespace quor::reliability

#endif
