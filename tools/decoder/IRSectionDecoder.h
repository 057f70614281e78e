#ifndef QUOR_TOOLS_DECODER_IRSECTIONDECODER_H
#define QUOR_TOOLS_DECODER_IRSECTIONDECODER_H

#include "ByteReader.h"
#include "BytecodeFile.h"
#include "IRVisitor.h"

namespace quor::tool {

/// Decodes the IR section into the operation, region and block records of
/// `file`, whose tables must already be decoded: every name, attribute,
/// type, properties entry, value, block and use-list order is checked
/// against them. Without `keep` no record stays: each goes to `visitor`,
/// when given, and the pools shrink back after it, so that memory follows
/// the depth of the IR rather than its size.
[[nodiscard]] bool decodeIRSection(ByteReader &content, BytecodeFile &file, bool keep = true,
                                   IRVisitor *visitor = nullptr);

} // namespace quor::tool

#endif
