#ifndef QUOR_TOOLS_DECODER_TABLESECTIONDECODERS_H
#define QUOR_TOOLS_DECODER_TABLESECTIONDECODERS_H

#include "ByteReader.h"
#include "BytecodeFile.h"

namespace quor::tool {

// Decoders of the tables that the IR refers to, each filling its part of
// `file`. Each needs the tables decoded before it: strings first, then
// dialects, then attributes and types.

[[nodiscard]] bool decodeStringSection(ByteReader &content, BytecodeFile &file);
[[nodiscard]] bool decodeDialectSection(ByteReader &content, BytecodeFile &file);
/// `data` is the content of the attribute/type data section, which the
/// offsets section divides into entries.
[[nodiscard]] bool decodeAttrTypeSections(ByteReader &offsets, ByteReader &data,
                                          BytecodeFile &file);
[[nodiscard]] bool decodePropertiesSection(ByteReader &content, BytecodeFile &file);

} // namespace quor::tool

#endif
