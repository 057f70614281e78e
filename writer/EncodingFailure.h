#ifndef QUOR_WRITER_ENCODINGFAILURE_H
#define QUOR_WRITER_ENCODINGFAILURE_H

#include "writer/InternalHeader.h"

#include <string>

namespace quor::bytecode::detail {

/// The first problem met while encoding payloads that cannot be written
/// faithfully (for instance a reference to an entity that was never
/// numbered). Encoders cannot report errors themselves, so the writer checks
/// this after each section and fails the whole write with the message.
class EncodingFailure {
public:
  /// Keeps the first message; later ones describe consequences of it.
  void record(std::string message) {
    if (!failed) {
      failed = true;
      firstMessage = std::move(message);
    }
  }
  bool hasFailed() const { return failed; }
  const std::string &getMessage() const { return firstMessage; }

private:
  bool failed = false;
  std::string firstMessage;
};

} // namespace quor::bytecode::detail

#endif
