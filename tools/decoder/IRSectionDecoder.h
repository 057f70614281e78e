#ifndef QUOR_TOOLS_DECODER_IRSECTIONDECODER_H
#define QUOR_TOOLS_DECODER_IRSECTIONDECODER_H

#include "ByteReader.h"
#include "BytecodeFile.h"

namespace quor::tool {

/// Decodes the IR section into the operation, region and block records of
/// `file`, whose tables must already be decoded: every name, attribute,
/// type, properties entry, value, block and use-list order is checked
/// against them.
[[nodiscard]] bool decodeIRSection(ByteReader &content, BytecodeFile &file);

} // namespace quor::tool

#endif
