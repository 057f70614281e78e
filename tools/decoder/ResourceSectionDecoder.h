#ifndef QUOR_TOOLS_DECODER_RESOURCESECTIONDECODER_H
#define QUOR_TOOLS_DECODER_RESOURCESECTIONDECODER_H

#include "ByteReader.h"
#include "BytecodeFile.h"

namespace quor::tool {

/// Decodes the resource groups of the offsets section and each entry's data
/// from the data section, which the entries must cover exactly. Needs the
/// strings and dialects of `file`.
[[nodiscard]] bool decodeResourceSections(ByteReader &offsets, ByteReader &data,
                                          BytecodeFile &file);

} // namespace quor::tool

#endif
