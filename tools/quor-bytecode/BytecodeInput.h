#ifndef QUOR_TOOLS_QUORBYTECODE_BYTECODEINPUT_H
#define QUOR_TOOLS_QUORBYTECODE_BYTECODEINPUT_H

#include "quor/IR/AsmResources.h"
#include "quor/IR/OwningOpRef.h"
#include "quor/IR/QuorContext.h"
#include "yolt/MemoryBuffer.h"

#include <memory>
#include <string>
#include <string_view>

namespace quor::tool {

/// Reads a bytecode input as readInputFile does, refusing one that does not
/// start with the magic number from its first bytes: the buffer then holds
/// those bytes alone, enough for a decoder to report what is wrong without
/// reading a file that may be huge or never end.
std::unique_ptr<yolt::MemoryBuffer>
readBytecodeBytes(std::string_view command, const std::string &path, std::string &problem);

/// One bytecode file read in full into a context of its own, with the
/// external resource groups it holds, so that printing or writing the IR
/// again keeps them. Files never share a context: each one's dialect
/// resources stay its own.
class BytecodeInput {
public:
  BytecodeInput();
  BytecodeInput(const BytecodeInput &) = delete;
  BytecodeInput &operator=(const BytecodeInput &) = delete;

  /// Reads the file at `path`, or standard input for "-". On failure returns
  /// false with `problem` set to the line to report: `NAME: offset N:
  /// error: MESSAGE` for a malformed file, `quor-bytecode COMMAND: error:
  /// ...` for one that cannot be read.
  bool read(std::string_view command, const std::string &path, std::string &problem);

  Operation *getRoot() const { return root.get(); }
  FallbackAsmResourceMap &getExternalResources() { return externalResources; }

private:
  // Destroyed from the bottom up: the IR and its context go before the
  // buffer that their resource blobs may refer to.
  std::unique_ptr<yolt::MemoryBuffer> buffer;
  FallbackAsmResourceMap externalResources;
  QuorContext context;
  OwningOpRef<> root;
};

} // namespace quor::tool

#endif
