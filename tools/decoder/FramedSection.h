#ifndef QUOR_TOOLS_DECODER_FRAMEDSECTION_H
#define QUOR_TOOLS_DECODER_FRAMEDSECTION_H

#include "ByteReader.h"
#include "BytecodeFile.h"

#include <optional>

namespace quor::tool {

/// One section as framed in the file, with a reader over its content.
struct FramedSection {
  SectionInfo info;
  ByteReader content;
};

/// Reads a section frame: the ID byte (bit 7 announces an alignment field),
/// the content length, the alignment and its 0xCB fill, then splits off the
/// content. Alignment counts from the first byte of the file.
std::optional<FramedSection> readFramedSection(ByteReader &reader);

} // namespace quor::tool

#endif
